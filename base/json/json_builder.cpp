/*
 * Stores the members of one JSON object in four key-sorted maps, one per kind, and converts them
 * to a jsoncpp value recursively at write time. Setters and getters touch only their own map, so
 * one key can live in several maps until ToJsonValue merges them, later kinds overwriting earlier
 * ones.
 */
#include "base/json/json_builder.h"

#include <json/writer.h>

#include "platform/utf.h"

namespace ShareCode {

CjJsonCpp& CjJsonCpp::SetString(const std::wstring& key, const std::wstring& value) {
    m_strings[key] = value;
    return *this;
}

// Calls SetString per entry, so existing keys that are not in `values` stay.
CjJsonCpp& CjJsonCpp::SetStrings(const std::map<std::wstring, std::wstring>& values) {
    for (const auto& [key, value] : values) {
        SetString(key, value);
    }
    return *this;
}

CjJsonCpp& CjJsonCpp::AppendString(const std::wstring& key, const std::wstring& value) {
    // operator[] creates the list on first use, so the first append to a key starts a new array.
    m_stringLists[key].push_back(value);
    return *this;
}

CjJsonCpp& CjJsonCpp::SetStringArray(const std::wstring& key,
                                     const std::vector<std::wstring>& list) {
    m_stringLists[key] = list;
    return *this;
}

CjJsonCpp& CjJsonCpp::SetObject(const std::wstring& key, const CjJsonCpp& child) {
    m_children[key] = child;
    return *this;
}

CjJsonCpp& CjJsonCpp::SetObjectArray(const std::wstring& key, const std::vector<CjJsonCpp>& list) {
    m_childLists[key] = list;
    return *this;
}

// operator[] inserts an empty entry when absent, so a string only read this way is still written,
// as "".
std::wstring& CjJsonCpp::GetString(const std::wstring& key) {
    return m_strings[key];
}

std::vector<std::wstring>& CjJsonCpp::GetStringArray(const std::wstring& key) {
    return m_stringLists[key];
}

CjJsonCpp& CjJsonCpp::GetObject(const std::wstring& key) {
    return m_children[key];
}

Json::Value CjJsonCpp::ToJsonValue() const {
    using platform::WideToUtf8;
    // Each member is assigned whole, so a key shared by two kinds is replaced
    // instead of making jsoncpp throw while appending to a non-array.
    Json::Value root;
    for (const auto& [key, value] : m_strings) {
        root[WideToUtf8(key)] = WideToUtf8(value);
    }
    for (const auto& [key, list] : m_stringLists) {
        // An empty list writes nothing, so the key is absent rather than [].
        if (list.empty()) {
            continue;
        }
        Json::Value array(Json::arrayValue);
        for (const std::wstring& item : list) {
            array.append(WideToUtf8(item));
        }
        root[WideToUtf8(key)] = std::move(array);
    }
    for (const auto& [key, child] : m_children) {
        // Recursive; a child with no members converts to a null value.
        root[WideToUtf8(key)] = child.ToJsonValue();
    }
    for (const auto& [key, list] : m_childLists) {
        if (list.empty()) {
            continue;
        }
        Json::Value array(Json::arrayValue);
        for (const CjJsonCpp& item : list) {
            array.append(item.ToJsonValue());
        }
        root[WideToUtf8(key)] = std::move(array);
    }
    return root;
}

std::string CjJsonCpp::ToString() const {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, ToJsonValue());
}

std::wstring CjJsonCpp::ToWString() const {
    return platform::Utf8ToWide(ToString());
}

}  // namespace ShareCode
