// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "lab/JsonKeyCheck.h"

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

namespace {

// Walks the message with nlohmann's event parser, which builds nothing, and
// keeps only the keys of the objects still open.
class KeyWatcher : public nlohmann::json_sax<nlohmann::json>
{
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override
    {
        m_openObjects.emplace_back();
        return true;
    }
    // Returning false stops the parser at the first key given twice.
    bool key(string_t &value) override { return m_openObjects.back().insert(value).second; }
    bool end_object() override
    {
        m_openObjects.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    std::vector<std::set<std::string>> m_openObjects;
};

} // namespace

bool JsonKeyCheck::keysAreUnique(const QByteArray &json)
{
    KeyWatcher watcher;
    return nlohmann::json::sax_parse(json.cbegin(), json.cend(), &watcher);
}
