#pragma once

// Builds one JSON object from string members, string arrays, child objects
// and arrays of child objects, and writes it as compact UTF-8 text with the
// members of every object in ascending byte order of their keys.

#include <json/value.h>

#include <map>
#include <string>
#include <vector>

namespace ShareCode {

class CjJsonCpp {
public:
    CjJsonCpp() = default;
    virtual ~CjJsonCpp() = default;
    CjJsonCpp(const CjJsonCpp&) = default;
    CjJsonCpp& operator=(const CjJsonCpp&) = default;

    // Setters replace the member of the same key in their own kind and
    // return the object for chaining.
    CjJsonCpp& SetString(const std::wstring& key, const std::wstring& value);
    CjJsonCpp& SetStrings(const std::map<std::wstring, std::wstring>& values);
    CjJsonCpp& AppendString(const std::wstring& key, const std::wstring& value);
    CjJsonCpp& SetStringArray(const std::wstring& key, const std::vector<std::wstring>& list);
    CjJsonCpp& SetObject(const std::wstring& key, const CjJsonCpp& child);
    CjJsonCpp& SetObjectArray(const std::wstring& key, const std::vector<CjJsonCpp>& list);

    // The stored entry, created empty when missing, for changing in place.
    std::wstring& GetString(const std::wstring& key);
    std::vector<std::wstring>& GetStringArray(const std::wstring& key);
    CjJsonCpp& GetObject(const std::wstring& key);

    // Strings first, then string arrays, child objects and object arrays; a
    // key used by several kinds keeps the last of them in that order. An
    // object without members is null, an empty array leaves its key out.
    Json::Value ToJsonValue() const;
    // The JSON text: no white space, non-ASCII characters as raw UTF-8.
    virtual std::string ToString() const;
    // ToString() as wide text.
    std::wstring ToWString() const;

private:
    std::map<std::wstring, CjJsonCpp> m_children;
    std::map<std::wstring, std::wstring> m_strings;
    std::map<std::wstring, std::vector<std::wstring>> m_stringLists;
    std::map<std::wstring, std::vector<CjJsonCpp>> m_childLists;
};

}  // namespace ShareCode
