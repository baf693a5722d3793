#include "library/ProgramExporter.h"

#include "library/LibraryLogging.h"
#include "library/TavroProgramModel.h"
#include "library/TextConversion.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextCodec>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <sstream>
#include <string>

namespace {

constexpr char kLibraryKey[] = "program library";
constexpr char kProgramKey[] = "program";
constexpr char kLidTemperatureKey[] = "lid temperature";
constexpr char kStepsKey[] = "steps";
constexpr char kStepNumberKey[] = "step";
constexpr char kStepNameKey[] = "name";
constexpr char kStepTypeKey[] = "type";

// Temperatures are written as a standard stream writes them by default with
// six significant digits: 105, 94.3, 72.5.
constexpr std::size_t kFloatDigits = 6;

// What a step of an unknown type text reads as.
constexpr float kUnknownStepTarget = 1.0f;
constexpr quint32 kUnknownStepTime = 1;
// Written as the type of a step whose type the program does not know, so that
// the file still reads back (as that same unknown step) instead of stopping
// the next import with a missing "type".
constexpr char kUnknownStepTypeText[] = "invalid";

struct StepKind
{
    StepType type;
    const char *text;
    const char *targetKey;
    const char *timeKey;
};

constexpr StepKind kStepKinds[] = {
    {HOLD, "incubate", "temperature", "time"},
    {CYCLE, "cycle", "go to step", "cycle number"},
    {LINEAR_RAMP, "linear ramp", "final temp", "ramp time"},
};

const StepKind *stepKindOfType(StepType type)
{
    for (const StepKind &kind : kStepKinds) {
        if (kind.type == type)
            return &kind;
    }
    return nullptr;
}

const StepKind *stepKindOfText(const std::string &text)
{
    for (const StepKind &kind : kStepKinds) {
        if (text == kind.text)
            return &kind;
    }
    return nullptr;
}

void logInvalidStepType()
{
    qCWarning(lcLibrary) << "Invalid Step Type in YAML parser";
}

// --- Writing ---------------------------------------------------------------

// Whether a plain scalar of this text could be read back as something other
// than a string (a number, a truth value, null) by a YAML reader, or holds a
// character that only an escape keeps intact.
bool needsDoubleQuotes(const QString &text)
{
    static const QRegularExpression notAString(
        QStringLiteral("^(?:[-+]?\\.?[0-9].*|[-+]?\\.(?:inf|Inf|INF)|\\.(?:nan|NaN|NAN)"
                       "|y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE"
                       "|on|On|ON|off|Off|OFF|null|Null|NULL|~|<<|=)$"),
        QRegularExpression::DotMatchesEverythingOption);
    for (const QChar character : text) {
        const ushort code = character.unicode();
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
            return true;
    }
    return notAString.match(text).hasMatch();
}

// Names are the record's Latin-1 bytes; the file holds them as UTF-8 text.
void writeText(YAML::Emitter &emitter, const std::string &messageText)
{
    const QString text = TextConversion::fromMessageText(messageText);
    if (needsDoubleQuotes(text))
        emitter << YAML::DoubleQuoted;
    emitter << text.toStdString();
}

void beginSequence(YAML::Emitter &emitter, bool empty)
{
    // An empty sequence is written as "[]" right after its key.
    if (empty)
        emitter << YAML::Flow;
    emitter << YAML::BeginSeq;
}

void writeStep(YAML::Emitter &emitter, const PCRStep &step, int number)
{
    emitter << YAML::BeginMap;
    emitter << YAML::Key << kStepNumberKey << YAML::Value << number;
    if (!step.stepname().empty()) {
        emitter << YAML::Key << kStepNameKey << YAML::Value;
        writeText(emitter, step.stepname());
    }
    const StepKind *kind = stepKindOfType(step.type());
    if (kind) {
        emitter << YAML::Key << kStepTypeKey << YAML::Value << kind->text;
        emitter << YAML::Key << kind->targetKey << YAML::Value << step.target();
        // Times are written as signed 32-bit values, as they are read.
        emitter << YAML::Key << kind->timeKey << YAML::Value << static_cast<qint32>(step.time());
    } else {
        logInvalidStepType();
        emitter << YAML::Key << kStepTypeKey << YAML::Value << kUnknownStepTypeText;
    }
    emitter << YAML::EndMap;
}

void writeProgram(YAML::Emitter &emitter, const TavroProgram &program)
{
    emitter << YAML::BeginMap;
    emitter << YAML::Key << kProgramKey << YAML::Value;
    writeText(emitter, program.protocolname());
    emitter << YAML::Key << kLidTemperatureKey << YAML::Value << program.lidtemp();
    emitter << YAML::Key << kStepsKey << YAML::Value;
    beginSequence(emitter, program.steps_size() == 0);
    for (int i = 0; i < program.steps_size(); ++i)
        writeStep(emitter, program.steps(i), i + 1);
    emitter << YAML::EndSeq;
    emitter << YAML::EndMap;
}

// The text of a library of `count` protocols, each given by `programAt(row)`;
// false when the emitter reports a problem.
template <typename ProgramAt> bool writeLibrary(int count, ProgramAt programAt, QByteArray &text, QString &error)
{
    YAML::Emitter emitter;
    emitter.SetFloatPrecision(kFloatDigits);
    emitter << YAML::BeginDoc;
    emitter << YAML::BeginMap << YAML::Key << kLibraryKey << YAML::Value;
    beginSequence(emitter, count == 0);
    for (int row = 0; row < count; ++row)
        writeProgram(emitter, programAt(row));
    emitter << YAML::EndSeq << YAML::EndMap;
    error = QString::fromStdString(emitter.GetLastError());
    qCDebug(lcLibrary).noquote() << QStringLiteral("Emitter error: ") + error;
    emitter << YAML::EndDoc;
    text = QByteArray(emitter.c_str(), static_cast<int>(emitter.size()));
    return emitter.good();
}

auto modelRows(const TavroProgramModel &model)
{
    return [&model](int row) -> const TavroProgram & { return model.programAt(row); };
}

// --- Reading ---------------------------------------------------------------

[[noreturn]] void raiseBadDereference(const YAML::Node &node)
{
    throw YAML::RepresentationException(node.Mark(), YAML::ErrorMsg::BAD_DEREFERENCE);
}

// A key's value and where a problem with it is reported: at the value, or at
// the key when the value is empty (the parser places an empty value where the
// next token starts).
struct Field
{
    YAML::Node value;
    YAML::Mark mark;
};

// The value of a required key of a map. A scalar in place of the map is a bad
// dereference; a map without the key, a sequence or nothing lacks the key.
Field requiredField(const YAML::Node &map, const char *key)
{
    if (map.IsScalar())
        raiseBadDereference(map);
    if (map.IsMap()) {
        for (YAML::const_iterator it = map.begin(); it != map.end(); ++it) {
            if (it->first.IsScalar() && it->first.Scalar() == key)
                return {it->second, it->second.IsNull() ? it->first.Mark() : it->second.Mark()};
        }
    }
    throw YAML::KeyNotFound(map.Mark(), std::string(key));
}

QString decodeText(const std::string &bytes)
{
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(bytes.data(), static_cast<int>(bytes.size()), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    // Not UTF-8: a file that holds names byte for byte in Latin-1.
    return QString::fromLatin1(bytes.data(), static_cast<int>(bytes.size()));
}

std::string readText(const Field &field)
{
    if (!field.value.IsScalar())
        throw YAML::InvalidScalar(field.mark);
    return TextConversion::toMessageText(decodeText(field.value.Scalar()));
}

template <typename T> T readNumber(const Field &field)
{
    T value{};
    if (!YAML::convert<T>::decode(field.value, value))
        throw YAML::InvalidScalar(field.mark);
    return value;
}

// A list of entries: a sequence. Nothing and a single scalar hold no entries;
// a map in its place cannot be taken as entries.
std::vector<YAML::Node> entriesOf(const YAML::Node &node)
{
    std::vector<YAML::Node> entries;
    if (node.IsMap())
        raiseBadDereference(node);
    if (!node.IsSequence())
        return entries;
    entries.reserve(node.size());
    for (YAML::const_iterator it = node.begin(); it != node.end(); ++it)
        entries.push_back(*it);
    return entries;
}

void readStep(const YAML::Node &node, PCRStep &step)
{
    // A step keeps no name of its own; its number is its place in the sequence.
    step.set_stepname("");
    const std::string typeText = readText(requiredField(node, kStepTypeKey));
    const StepKind *kind = stepKindOfText(typeText);
    if (!kind) {
        logInvalidStepType();
        step.set_type(INVALID_STEP_TYPE);
        step.set_target(kUnknownStepTarget);
        step.set_time(kUnknownStepTime);
        return;
    }
    step.set_type(kind->type);
    step.set_target(readNumber<float>(requiredField(node, kind->targetKey)));
    // Read as signed 32 bits; a negative time keeps its bits as unsigned.
    step.set_time(static_cast<quint32>(readNumber<qint32>(requiredField(node, kind->timeKey))));
}

TavroProgram readProgram(const YAML::Node &node)
{
    TavroProgram program;
    program.set_protocolname(readText(requiredField(node, kProgramKey)));
    program.set_lidtemp(readNumber<float>(requiredField(node, kLidTemperatureKey)));
    for (const YAML::Node &stepNode : entriesOf(requiredField(node, kStepsKey).value))
        readStep(stepNode, *program.add_steps());
    return program;
}

// The document reader of yaml-cpp 0.7 never gets past a token that cannot
// begin a node at the top of a document (a stray ","): it reports one empty
// document after another at the same place, each costing memory, until memory
// runs out. Walking the documents once without building them finds that place.
class DocumentProgress : public YAML::EventHandler
{
public:
    void OnDocumentStart(const YAML::Mark &mark) override
    {
        if (m_started && mark.pos <= m_lastStart)
            throw YAML::ParserException(mark, YAML::ErrorMsg::UNKNOWN_TOKEN);
        m_started = true;
        m_lastStart = mark.pos;
    }
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark &, YAML::anchor_t) override {}
    void OnAlias(const YAML::Mark &, YAML::anchor_t) override {}
    void OnScalar(const YAML::Mark &, const std::string &, YAML::anchor_t, const std::string &) override {}
    void OnSequenceStart(const YAML::Mark &, const std::string &, YAML::anchor_t, YAML::EmitterStyle::value) override {}
    void OnSequenceEnd() override {}
    void OnMapStart(const YAML::Mark &, const std::string &, YAML::anchor_t, YAML::EmitterStyle::value) override {}
    void OnMapEnd() override {}

private:
    bool m_started = false;
    int m_lastStart = 0;
};

void checkDocumentsAdvance(const std::string &text)
{
    std::istringstream stream(text);
    YAML::Parser parser(stream);
    DocumentProgress progress;
    while (parser.HandleNextDocument(progress)) {
    }
}

void readLibrary(const std::string &text, const ProgramExporter::ProgramSink &take,
                 const ProgramExporter::CountSink &counted)
{
    checkDocumentsAdvance(text);
    const std::vector<YAML::Node> documents = YAML::LoadAll(text);
    if (counted) {
        // Counted without raising: a document that is not a library is
        // reported below, in its turn, after the protocols before it.
        int total = 0;
        for (const YAML::Node &document : documents) {
            if (!document.IsMap())
                continue;
            for (YAML::const_iterator it = document.begin(); it != document.end(); ++it) {
                if (it->first.IsScalar() && it->first.Scalar() == kLibraryKey) {
                    if (it->second.IsSequence())
                        total += static_cast<int>(it->second.size());
                    break;
                }
            }
        }
        counted(total);
    }
    for (const YAML::Node &document : documents) {
        for (const YAML::Node &entry : entriesOf(requiredField(document, kLibraryKey).value)) {
            if (!take(readProgram(entry)))
                return;
        }
    }
}

ProgramExporter::ProgramSink appendingTo(TavroProgramModel &model)
{
    return [&model](TavroProgram &&program) {
        model.appendProgram(std::move(program), false);
        return true;
    };
}

} // namespace

bool ProgramExporter::exportProgramLibraryToFile(const QString &fileName, const TavroProgramModel &model,
                                                 QString *errorString)
{
    QString error;
    QByteArray text;
    if (!writeLibrary(model.count(), modelRows(model), text, error)) {
        if (errorString)
            *errorString = QStringLiteral("the library could not be put into YAML: %1").arg(error);
        return false;
    }

    QSaveFile file(fileName);
    QString reason;
    // Unbuffered, so that a short write (a full disk) shows in write()'s
    // answer; a buffered flush can drop it without an error.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered)) {
        reason = file.errorString();
    } else {
        const qint64 written = file.write(text);
        if (written != text.size()) {
            reason = file.error() != QFileDevice::NoError
                         ? file.errorString()
                         : QStringLiteral("only %1 of %2 bytes could be written").arg(written).arg(text.size());
            file.cancelWriting();
        } else if (!file.commit()) {
            reason = file.errorString();
        }
    }
    if (!reason.isNull()) {
        qCWarning(lcLibrary).noquote() << QStringLiteral("Library not written to %1: %2").arg(fileName, reason);
        if (errorString)
            *errorString = reason;
        return false;
    }
    return true;
}

QByteArray ProgramExporter::libraryText(const TavroProgramModel &model)
{
    QString error;
    QByteArray text;
    writeLibrary(model.count(), modelRows(model), text, error);
    return text;
}

QByteArray ProgramExporter::programText(const TavroProgram &program)
{
    QString error;
    QByteArray text;
    writeLibrary(1, [&program](int) -> const TavroProgram & { return program; }, text, error);
    return text;
}

void ProgramExporter::importProgramLibraryFromFile(const QString &fileName, TavroProgramModel &model)
{
    qCDebug(lcLibrary) << "ProgramExporter::importProgramLibraryFromFile";
    readLibraryFile(fileName, appendingTo(model));
}

void ProgramExporter::importProgramLibraryFromText(const QByteArray &text, TavroProgramModel &model)
{
    readLibraryText(text, appendingTo(model));
}

void ProgramExporter::readLibraryFile(const QString &fileName, const ProgramSink &take, const CountSink &counted)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = file.read(kMaxLibraryFileBytes + 1);
    if (text.size() > kMaxLibraryFileBytes) {
        throw YAML::ParserException(
            YAML::Mark::null_mark(),
            QStringLiteral("%1 is too large to be a protocol library").arg(fileName).toStdString());
    }
    readLibrary(text.toStdString(), take, counted);
}

void ProgramExporter::readLibraryText(const QByteArray &text, const ProgramSink &take, const CountSink &counted)
{
    readLibrary(text.toStdString(), take, counted);
}

namespace {

template<typename Import>
bool catchingReaderErrors(Import import, QString *errorText)
{
    try {
        import();
        return true;
    } catch (const std::exception &e) {
        // yaml-cpp's exceptions carry the line and column of the first problem.
        if (errorText)
            *errorText = QString::fromStdString(e.what());
    }
    return false;
}

} // namespace

bool ProgramExporter::importLibraryFile(const QString &fileName, TavroProgramModel &model, QString *errorText)
{
    const QFileInfo file(fileName);
    if (file.exists() && !file.isReadable()) {
        if (errorText)
            *errorText = tr("The file cannot be opened for reading.");
        return false;
    }
    return catchingReaderErrors([&] { importProgramLibraryFromFile(fileName, model); }, errorText);
}

bool ProgramExporter::importLibraryText(const QByteArray &text, TavroProgramModel &model, QString *errorText)
{
    return catchingReaderErrors([&] { importProgramLibraryFromText(text, model); }, errorText);
}
