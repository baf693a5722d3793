// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "library/ProgramExporter.h"

#include "library/LibraryLogging.h"
#include "library/TavroProgramModel.h"
#include "protocol/TextConversion.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextCodec>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <istream>
#include <limits>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    if (!error.isEmpty())
        qCWarning(lcLibrary).noquote() << QStringLiteral("Emitter error: ") + error;
    emitter << YAML::EndDoc;
    text = QByteArray(emitter.c_str(), static_cast<int>(emitter.size()));
    return emitter.good();
}

auto modelRows(const TavroProgramModel &model)
{
    return [&model](int row) -> const TavroProgram & { return model.programAt(row); };
}

// --- Reading ---------------------------------------------------------------

// One node of a library document, built from the parser's events with only
// what the reading below asks of it. A library is read protocol by protocol:
// the nodes of a protocol are dropped once it has been read, so that reading
// costs the same for each protocol however long the library is.
struct DocumentNode
{
    enum class Kind
    {
        Null,
        Scalar,
        Sequence,
        Map
    };

    Kind kind = Kind::Null;
    YAML::Mark mark;
    std::string scalar;
    // The entries of a sequence; the keys and values of a map, in turn.
    std::vector<std::size_t> children;
};

using DocumentNodes = std::vector<DocumentNode>;

[[noreturn]] void raiseBadDereference(const DocumentNode &node)
{
    throw YAML::RepresentationException(node.mark, YAML::ErrorMsg::BAD_DEREFERENCE);
}

// A key's value and where a problem with it is reported: at the value, or at
// the key when the value is empty (the parser places an empty value where the
// next token starts).
struct Field
{
    std::size_t value;
    YAML::Mark mark;
};

// The value of a required key of a map. A scalar in place of the map is a bad
// dereference; a map without the key, a sequence or nothing lacks the key.
Field requiredField(const DocumentNodes &nodes, std::size_t map, const char *key)
{
    const DocumentNode &node = nodes[map];
    if (node.kind == DocumentNode::Kind::Scalar)
        raiseBadDereference(node);
    if (node.kind == DocumentNode::Kind::Map) {
        for (std::size_t i = 0; i + 1 < node.children.size(); i += 2) {
            const DocumentNode &keyNode = nodes[node.children[i]];
            const DocumentNode &valueNode = nodes[node.children[i + 1]];
            if (keyNode.kind == DocumentNode::Kind::Scalar && keyNode.scalar == key)
                return {node.children[i + 1],
                        valueNode.kind == DocumentNode::Kind::Null ? keyNode.mark : valueNode.mark};
        }
    }
    throw YAML::KeyNotFound(node.mark, std::string(key));
}

QString decodeText(const std::string &bytes)
{
    QTextCodec::ConverterState state;
    QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.data(), static_cast<int>(bytes.size()), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    // Not UTF-8: a file that holds names byte for byte in Latin-1.
    return QString::fromLatin1(bytes.data(), static_cast<int>(bytes.size()));
}

QString readString(const DocumentNodes &nodes, const Field &field)
{
    const DocumentNode &node = nodes[field.value];
    if (node.kind != DocumentNode::Kind::Scalar)
        throw YAML::InvalidScalar(field.mark);
    return decodeText(node.scalar);
}

std::string readText(const DocumentNodes &nodes, const Field &field)
{
    return TextConversion::toMessageText(readString(nodes, field));
}

template <typename T> T readNumber(const DocumentNodes &nodes, const Field &field)
{
    const DocumentNode &node = nodes[field.value];
    T value{};
    // yaml-cpp's own conversion, so that numbers read as they always have.
    if (node.kind != DocumentNode::Kind::Scalar || !YAML::convert<T>::decode(YAML::Node(node.scalar), value))
        throw YAML::InvalidScalar(field.mark);
    return value;
}

// A list of entries: a sequence. Nothing and a single scalar hold no entries;
// a map in its place cannot be taken as entries.
const std::vector<std::size_t> &entriesOf(const DocumentNodes &nodes, std::size_t list)
{
    static const std::vector<std::size_t> none;
    const DocumentNode &node = nodes[list];
    if (node.kind == DocumentNode::Kind::Map)
        raiseBadDereference(node);
    return node.kind == DocumentNode::Kind::Sequence ? node.children : none;
}

void readStep(const DocumentNodes &nodes, std::size_t node, PCRStep &step)
{
    // A step keeps no name of its own; its number is its place in the sequence.
    step.set_stepname("");
    const std::string typeText = readText(nodes, requiredField(nodes, node, kStepTypeKey));
    const StepKind *kind = stepKindOfText(typeText);
    if (!kind) {
        logInvalidStepType();
        step.set_type(INVALID_STEP_TYPE);
        step.set_target(kUnknownStepTarget);
        step.set_time(kUnknownStepTime);
        return;
    }
    step.set_type(kind->type);
    step.set_target(readNumber<float>(nodes, requiredField(nodes, node, kind->targetKey)));
    // Read as signed 32 bits; a negative time keeps its bits as unsigned.
    step.set_time(static_cast<quint32>(readNumber<qint32>(nodes, requiredField(nodes, node, kind->timeKey))));
}

// Names that change on their way into the library: the first few as they
// are, and how many there are in all.
struct NameChanges
{
    std::vector<ProgramExporter::NameChange> shown;
    int count = 0;
};

TavroProgram readProgram(const DocumentNodes &nodes, std::size_t node, NameChanges &changes)
{
    TavroProgram program;
    const QString name = readString(nodes, requiredField(nodes, node, kProgramKey));
    program.setName(name);
    program.set_lidtemp(readNumber<float>(nodes, requiredField(nodes, node, kLidTemperatureKey)));
    for (std::size_t stepNode : entriesOf(nodes, requiredField(nodes, node, kStepsKey).value))
        readStep(nodes, stepNode, *program.add_steps());
    const QString stored = program.name();
    if (stored != name) {
        if (changes.shown.size() < ProgramExporter::kNameChangesShown)
            changes.shown.push_back({name, stored});
        ++changes.count;
    }
    return program;
}

// Reads the protocols of a library file as the parser walks it. The whole
// file is walked before any protocol is handed on, so that the names that
// will change are known first. A protocol that cannot be read stops the
// reading there: the protocols before it are kept, and the walk goes on only
// to find a parser error further on, which is reported in its place. A parser
// error keeps the protocols read whole before it in the same way.
//
// A document that names an anchor keeps all its nodes and is read once it is
// whole, as an alias may take in any node before it, even an unfinished one.
class LibraryEvents : public YAML::EventHandler
{
public:
    void OnDocumentStart(const YAML::Mark &mark) override
    {
        // The document reader of yaml-cpp 0.7 never gets past a token that
        // cannot begin a node at the top of a document (a stray ","): it
        // reports one empty document after another at the same place.
        if (m_started && mark.pos <= m_lastStart)
            throw YAML::ParserException(mark, YAML::ErrorMsg::UNKNOWN_TOKEN);
        m_started = true;
        m_lastStart = mark.pos;
        m_nodes.clear();
        m_open.clear();
        m_anchors.clear();
        m_anchored = false;
        m_root = kNone;
        m_library = kNone;
        m_entriesRead = 0;
    }

    void OnDocumentEnd() override
    {
        if (m_library != kNone && m_nodes[m_library].kind == DocumentNode::Kind::Sequence)
            m_total += static_cast<int>(m_nodes[m_library].children.size());
        reading([this] {
            if (m_root == kNone)
                throw YAML::KeyNotFound(YAML::Mark::null_mark(), std::string(kLibraryKey));
            const std::vector<std::size_t> &entries =
                entriesOf(m_nodes, requiredField(m_nodes, m_root, kLibraryKey).value);
            for (std::size_t i = m_entriesRead; i < entries.size(); ++i)
                m_programs.push_back(readProgram(m_nodes, entries[i], m_nameChanges));
        });
        m_nodes = DocumentNodes();
    }

    void OnNull(const YAML::Mark &mark, YAML::anchor_t anchor) override
    {
        const std::size_t node = begin(DocumentNode::Kind::Null, mark, anchor);
        whole(node);
    }

    void OnAlias(const YAML::Mark &, YAML::anchor_t anchor) override
    {
        // The parser has already refused an alias to an anchor not yet named.
        const std::size_t node = m_anchors.at(anchor);
        attach(node);
        whole(node);
    }

    void OnScalar(const YAML::Mark &mark, const std::string &, YAML::anchor_t anchor, const std::string &value) override
    {
        const std::size_t node = begin(DocumentNode::Kind::Scalar, mark, anchor);
        m_nodes[node].scalar = value;
        whole(node);
    }

    void OnSequenceStart(const YAML::Mark &mark, const std::string &, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override
    {
        m_open.push_back(begin(DocumentNode::Kind::Sequence, mark, anchor));
    }

    void OnSequenceEnd() override { end(); }

    void OnMapStart(const YAML::Mark &mark, const std::string &, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override
    {
        m_open.push_back(begin(DocumentNode::Kind::Map, mark, anchor));
    }

    void OnMapEnd() override { end(); }

    int total() const { return m_total; }
    std::vector<TavroProgram> &programs() { return m_programs; }
    const NameChanges &nameChanges() const { return m_nameChanges; }

    void raiseReadingError() const
    {
        if (m_readingError)
            std::rethrow_exception(m_readingError);
    }

private:
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    std::size_t begin(DocumentNode::Kind kind, const YAML::Mark &mark, YAML::anchor_t anchor)
    {
        const std::size_t node = m_nodes.size();
        m_nodes.push_back({kind, mark, {}, {}});
        if (anchor != YAML::NullAnchor) {
            if (m_anchors.size() <= anchor)
                m_anchors.resize(anchor + 1, kNone);
            m_anchors[anchor] = node;
            m_anchored = true;
        }
        attach(node);
        return node;
    }

    void attach(std::size_t node)
    {
        if (m_open.empty()) {
            m_root = node;
            return;
        }
        std::vector<std::size_t> &siblings = m_nodes[m_open.back()].children;
        siblings.push_back(node);
        // The value of the document's first "program library" key is its
        // library; a later key of that name is not.
        const bool valueOfRoot =
            m_open.back() == m_root && m_nodes[m_root].kind == DocumentNode::Kind::Map && siblings.size() % 2 == 0;
        if (valueOfRoot && m_library == kNone) {
            const DocumentNode &key = m_nodes[siblings[siblings.size() - 2]];
            if (key.kind == DocumentNode::Kind::Scalar && key.scalar == kLibraryKey)
                m_library = node;
        }
    }

    void end()
    {
        const std::size_t node = m_open.back();
        m_open.pop_back();
        whole(node);
    }

    // A node and all it holds are in: a protocol of the library is read now.
    void whole(std::size_t node)
    {
        if (m_anchored || m_open.empty() || m_open.back() != m_library ||
            m_nodes[m_library].kind != DocumentNode::Kind::Sequence)
            return;
        reading([&] { m_programs.push_back(readProgram(m_nodes, node, m_nameChanges)); });
        m_entriesRead = m_nodes[m_library].children.size();
        // Without anchors nothing can refer back to the protocol's nodes, and
        // they are the last ones made.
        m_nodes.resize(node);
    }

    template <typename Read> void reading(Read read)
    {
        if (m_readingError)
            return;
        try {
            read();
        } catch (...) {
            m_readingError = std::current_exception();
        }
    }

    bool m_started = false;
    int m_lastStart = 0;

    DocumentNodes m_nodes;
    std::vector<std::size_t> m_open;
    std::vector<std::size_t> m_anchors;
    bool m_anchored = false;
    std::size_t m_root = kNone;
    std::size_t m_library = kNone;
    std::size_t m_entriesRead = 0;

    int m_total = 0;
    std::vector<TavroProgram> m_programs;
    NameChanges m_nameChanges;
    std::exception_ptr m_readingError;
};

// The library text as a stream, without a copy of it.
class TextBuffer : public std::streambuf
{
public:
    explicit TextBuffer(const QByteArray &text)
    {
        char *begin = const_cast<char *>(text.constData());
        setg(begin, begin, begin + text.size());
    }
};

// Whether the text is UTF-16 or UTF-32, as the parser tells them: by a byte
// order mark, or by a zero byte among the first four.
bool isWideText(const QByteArray &text)
{
    if (text.startsWith("\xFE\xFF") || text.startsWith("\xFF\xFE"))
        return true;
    return text.left(4).contains('\0');
}

// A zero byte has no place in YAML text, and the parser takes one inside a
// plain scalar for the start of an escape, so that the character after it
// vanishes into it ("A<NUL>nB" would read as a line break between A and B).
// Each is dropped alone.
QByteArray withoutZeroBytes(const QByteArray &text)
{
    if (!text.contains('\0') || isWideText(text))
        return text;
    QByteArray kept = text;
    kept.replace('\0', QByteArray());
    return kept;
}

void readLibrary(const QByteArray &text, const ProgramExporter::ProgramSink &take,
                 const ProgramExporter::CountSink &counted, const ProgramExporter::NameChangeSink &renamed)
{
    const QByteArray parsed = withoutZeroBytes(text);
    TextBuffer buffer(parsed);
    std::istream stream(&buffer);
    YAML::Parser parser(stream);
    LibraryEvents events;
    // Where the text stops being YAML, the protocols read whole before that
    // place are kept, as before a protocol that cannot be read.
    std::exception_ptr parserError;
    try {
        while (parser.HandleNextDocument(events)) {
        }
    } catch (const YAML::Exception &) {
        parserError = std::current_exception();
    }
    if (counted && !parserError)
        counted(events.total());
    if (renamed && events.nameChanges().count > 0)
        renamed(events.nameChanges().shown, events.nameChanges().count);
    for (TavroProgram &program : events.programs()) {
        if (!take(std::move(program)))
            return;
    }
    if (parserError)
        std::rethrow_exception(parserError);
    events.raiseReadingError();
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
    return exportProgramsToFile(fileName, model.programs(), errorString);
}

bool ProgramExporter::exportProgramsToFile(const QString &fileName, const std::vector<TavroProgram> &programs,
                                           QString *errorString)
{
    QString error;
    QByteArray text;
    const auto programAt = [&programs](int row) -> const TavroProgram & { return programs[std::size_t(row)]; };
    if (!writeLibrary(static_cast<int>(programs.size()), programAt, text, error)) {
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
    writeLibrary(
        1, [&program](int) -> const TavroProgram & { return program; }, text, error);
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
    QByteArray text;
    QString error;
    bool tooLarge = false;
    if (!readFileBytes(fileName, &text, &error, &tooLarge)) {
        // A file that cannot be had (missing, a folder, a pipe) reads as empty.
        if (tooLarge)
            throw YAML::ParserException(YAML::Mark::null_mark(), error.toStdString());
        return;
    }
    readLibrary(text, take, counted, {});
}

void ProgramExporter::readLibraryText(const QByteArray &text, const ProgramSink &take, const CountSink &counted,
                                      const NameChangeSink &renamed)
{
    readLibrary(text, take, counted, renamed);
}

bool ProgramExporter::readImportFile(const QString &fileName, QByteArray *text, QString *errorText)
{
    return readFileBytes(fileName, text, errorText, nullptr);
}

bool ProgramExporter::readFileBytes(const QString &fileName, QByteArray *text, QString *errorText, bool *tooLarge)
{
    const auto fail = [errorText](const QString &reason) {
        if (errorText)
            *errorText = reason;
        return false;
    };
    const auto systemFailure = [&fail](int error) {
        if (error == ENOENT)
            return fail(tr("The file does not exist."));
        if (error == EACCES)
            return fail(tr("The file cannot be opened for reading."));
        return fail(QString::fromLocal8Bit(std::strerror(error)));
    };
    const auto notRegular = [&fail](mode_t mode) {
        if (S_ISDIR(mode))
            return fail(tr("It is a folder, not a library file."));
        return fail(tr("It is not a regular file but a pipe, a device or a socket, which a library never is."));
    };

    // Looked at before it is opened: opening a pipe waits for a writer, and
    // opening a device may already set it going.
    const QByteArray path = QFile::encodeName(fileName);
    struct stat info;
    if (::stat(path.constData(), &info) != 0)
        return systemFailure(errno);
    if (!S_ISREG(info.st_mode))
        return notRegular(info.st_mode);
    // Without waiting, in case the name was given to a pipe in the meantime.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return systemFailure(errno);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const mode_t mode = info.st_mode;
        ::close(fd);
        return notRegular(mode);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

    QByteArray bytes;
    char buffer[64 * 1024];
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<int>(n));
            if (bytes.size() > kMaxLibraryFileBytes)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        break;
    }
    ::close(fd);
    if (error != 0)
        return systemFailure(error);
    if (bytes.size() > kMaxLibraryFileBytes) {
        if (tooLarge)
            *tooLarge = true;
        return fail(tr("%1 is too large to be a protocol library").arg(fileName));
    }
    if (text)
        *text = bytes;
    return true;
}

QString ProgramExporter::noProtocolsText()
{
    return tr("The file holds no protocols, so nothing was imported.");
}

namespace {

template <typename Import> bool catchingReaderErrors(Import import, QString *errorText)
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
    QByteArray text;
    if (!readImportFile(fileName, &text, errorText))
        return false;
    int total = 0;
    if (!catchingReaderErrors([&] { readLibraryText(text, appendingTo(model), [&total](int all) { total = all; }); },
                              errorText))
        return false;
    if (total == 0) {
        if (errorText)
            *errorText = noProtocolsText();
        return false;
    }
    return true;
}

bool ProgramExporter::importLibraryText(const QByteArray &text, TavroProgramModel &model, QString *errorText)
{
    return catchingReaderErrors([&] { importProgramLibraryFromText(text, model); }, errorText);
}
