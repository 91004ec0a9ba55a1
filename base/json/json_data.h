#pragma once

// Flat JSON data: string members, flat string-map objects and string arrays
// written as compact UTF-8 JSON, and a reader with helpers that turn a flat
// JSON object into a string map.

#include <json/value.h>

#include <map>
#include <string>
#include <vector>

namespace ShareCode {

using FlatJsonObject = std::map<std::wstring, std::wstring>;

class CJsonCppData {
public:
    CJsonCppData() = default;
    virtual ~CJsonCppData() = default;
    CJsonCppData(const CJsonCppData&) = default;
    CJsonCppData& operator=(const CJsonCppData&) = default;

    void SetString(const std::wstring& key, const std::wstring& value);
    void SetObject(const std::wstring& key, const FlatJsonObject& object);
    void AppendObject(const std::wstring& key, const FlatJsonObject& object);
    void AppendString(const std::wstring& key, const std::wstring& value);
    // Root objects make the whole text an array; they cannot be combined with
    // members.
    void AppendRootObject(const FlatJsonObject& object);

    // Compact JSON, members in ascending byte order of their keys, non-ASCII
    // as raw UTF-8. Empty arrays are written as [], empty child objects and
    // empty root objects are left out. Empty when nothing was set, and also
    // when root objects were mixed with members (no valid JSON holds both).
    std::wstring ToString() const;

private:
    std::map<std::wstring, std::wstring> m_strings;
    std::map<std::wstring, std::vector<FlatJsonObject>> m_objectArrays;
    std::map<std::wstring, std::vector<std::wstring>> m_stringArrays;
    std::vector<FlatJsonObject> m_rootList;
    std::map<std::wstring, FlatJsonObject> m_children;
};

// A JSON reader with jsoncpp's default settings (comments allowed) within the
// bounds of safe_json.h: too deep or too large text is not JSON.
class CJsonCppReader {
public:
    CJsonCppReader();
    virtual ~CJsonCppReader();
    CJsonCppReader(const CJsonCppReader&) = delete;
    CJsonCppReader& operator=(const CJsonCppReader&) = delete;

    virtual bool Init() { return true; }
    // Drops the reader; Parse fails afterwards.
    virtual bool Release();

    // Parses the whole text; false with a null `root` and jsoncpp's message in
    // `errors` when it is not JSON. Never throws.
    bool Parse(const std::string& text, Json::Value& root, std::string* errors = nullptr) const;

private:
    bool m_live = false;
};

// Parses a flat JSON object into name -> text (JsonValueToText of each
// member, in ascending byte order of the names). False for text that is not
// JSON or not an object, and at the first member that is not a scalar or
// cannot be converted; the members stored before it stay.
bool ParseFlatJson(const std::string& text, std::map<std::string, std::string>& out);

// Text of a scalar: null -> "null", integers 0 to 4294967295 in decimal,
// reals in the default stream form (1.5, 1e+20), strings as they are,
// booleans "1"/"0". Objects give "jcr_value_object", arrays
// "jcr_value_array", other types "jcr_value_unknown", a number that does not
// fit "jcr_value_exception"; all of these with false.
bool JsonValueToText(const Json::Value& value, std::string& out);

// jsoncpp's text of the value with raw UTF-8; compact unless `styled`.
std::string WriteJsonValue(const Json::Value& value, bool styled);
std::wstring WriteJsonValueW(const Json::Value& value, bool styled);

// Throws std::runtime_error (UTF-8 text) "Error:json 不是对象" when the value
// is not an object, and "Error:json对象key不存在\r\n<key>" when it has no
// member of that name.
void RequireJsonMember(const Json::Value& value, const std::string& key);

}  // namespace ShareCode
