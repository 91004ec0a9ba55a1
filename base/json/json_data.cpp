/*
 * Collects JSON content in five separate maps and lists, writes it through jsoncpp in a fixed
 * order, and reads flat objects back into string maps. ToString assembles members kind by kind and
 * catches jsoncpp's exception when root objects turn the root into an array after members made it
 * an object, or the reverse, returning empty text. Parsing goes through CJsonCppReader, which
 * delegates to the bounded parser and refuses once Release has run; ParseFlatJson then renders
 * each scalar with JsonValueToText.
 */
#include "base/json/json_data.h"

#include <json/writer.h>

#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "base/text/code_pages.h"
#include "base/text/text_format.h"
#include "platform/safe_json.h"

namespace ShareCode {

namespace {

Json::Value FlatObjectValue(const FlatJsonObject& object) {
    Json::Value value(Json::objectValue);
    for (const auto& [key, text] : object) {
        value[ToUtf8(key)] = ToUtf8(text);
    }
    return value;
}

// An empty array or object counts as well as null.
bool IsNullOrEmpty(const Json::Value& value) {
    return value.isNull() || value.empty();
}

std::string WriteCompact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

}  // namespace

void CJsonCppData::SetString(const std::wstring& key, const std::wstring& value) {
    m_strings[key] = value;
}

void CJsonCppData::SetObject(const std::wstring& key, const FlatJsonObject& object) {
    m_children[key] = object;
}

void CJsonCppData::AppendObject(const std::wstring& key, const FlatJsonObject& object) {
    m_objectArrays[key].push_back(object);
}

void CJsonCppData::AppendString(const std::wstring& key, const std::wstring& value) {
    m_stringArrays[key].push_back(value);
}

void CJsonCppData::AppendRootObject(const FlatJsonObject& object) {
    m_rootList.push_back(object);
}

std::wstring CJsonCppData::ToString() const {
    // Nothing set yields empty text, not {} or null.
    if (m_strings.empty() && m_objectArrays.empty() && m_stringArrays.empty() &&
        m_rootList.empty() && m_children.empty()) {
        return {};
    }
    // jsoncpp throws when a value is used as an object and as an array; that
    // must not leave this call (it runs on worker threads).
    try {
        Json::Value root;
        for (const auto& [key, text] : m_strings) {
            root[ToUtf8(key)] = ToUtf8(text);
        }
        for (const auto& [key, list] : m_objectArrays) {
            // operator[] creates the member as null; the first append turns it into an array.
            Json::Value& member = root[ToUtf8(key)];
            for (const FlatJsonObject& object : list) {
                // Empty maps are skipped, so a list of only empty maps still ends up as [] below.
                if (!object.empty()) {
                    member.append(FlatObjectValue(object));
                }
            }
            // Without this, a key whose objects were all empty would be written as null.
            if (IsNullOrEmpty(member)) {
                member = Json::Value(Json::arrayValue);
            }
        }
        for (const auto& [key, list] : m_stringArrays) {
            Json::Value& member = root[ToUtf8(key)];
            for (const std::wstring& text : list) {
                member.append(ToUtf8(text));
            }
            if (IsNullOrEmpty(member)) {
                member = Json::Value(Json::arrayValue);
            }
        }
        // Appending to a root that members already made an object throws; the catch below turns
        // that into empty text.
        for (const FlatJsonObject& object : m_rootList) {
            if (!object.empty()) {
                root.append(FlatObjectValue(object));
            }
        }
        for (const auto& [key, object] : m_children) {
            if (!object.empty()) {
                // Assigned whole, so a child replaces any string or array already stored under the
                // same key.
                root[ToUtf8(key)] = FlatObjectValue(object);
            }
        }
        return FromUtf8(WriteCompact(root));
    } catch (const Json::Exception&) {
        return {};
    }
}

CJsonCppReader::CJsonCppReader() : m_live(true) {}

// The qualified call runs this class's Release; during destruction a virtual call would not reach
// a derived override anyway.
CJsonCppReader::~CJsonCppReader() {
    CJsonCppReader::Release();
}

bool CJsonCppReader::Release() {
    m_live = false;
    return true;
}

bool CJsonCppReader::Parse(const std::string& text, Json::Value& root, std::string* errors) const {
    if (!m_live) {
        if (errors) *errors = "no reader";
        return false;
    }
    return platform::ParseJsonSafely(text, root, errors);
}

bool ParseFlatJson(const std::string& text, std::map<std::string, std::string>& out) {
    CJsonCppReader reader;
    Json::Value root;
    if (!reader.Parse(text, root)) {
        return false;
    }
    // A null root passes and adds nothing, since it has no member names.
    if (!root.isObject() && !root.isNull()) {
        return false;
    }
    // getMemberNames returns the names sorted, so `out` fills in ascending order and an early
    // false leaves the earlier names in place.
    for (const std::string& name : root.getMemberNames()) {
        std::string value;
        if (!JsonValueToText(root[name], value)) {
            return false;
        }
        out[name] = value;
    }
    return true;
}

bool JsonValueToText(const Json::Value& value, std::string& out) {
    // The default stream form of every scalar, independent of the user's locale.
    std::ostringstream text;
    // The classic locale keeps numbers free of grouping separators and uses a dot as the decimal
    // point.
    text.imbue(std::locale::classic());
    try {
        switch (value.type()) {
            case Json::nullValue:
                out = "null";
                return true;
            case Json::intValue:
            case Json::uintValue:
                // asUInt throws for negative values or values beyond 32 bits, e.g. -1 ends in the
                // catch with jcr_value_exception.
                text << value.asUInt();
                break;
            case Json::realValue:
                // Default stream precision is six significant digits, so 3.14159265 becomes
                // 3.14159.
                text << value.asDouble();
                break;
            case Json::stringValue:
                out = value.asString();
                return true;
            case Json::booleanValue:
                text << (value.asBool() ? 1 : 0);
                break;
            case Json::objectValue:
                out = "jcr_value_object";
                return false;
            case Json::arrayValue:
                out = "jcr_value_array";
                return false;
            default:
                out = "jcr_value_unknown";
                return false;
        }
    } catch (const std::exception&) {
        out = "jcr_value_exception";
        return false;
    }
    out = text.str();
    return true;
}

std::string WriteJsonValue(const Json::Value& value, bool styled) {
    Json::StreamWriterBuilder builder;
    builder["emitUTF8"] = true;
    // Without this, the builder's default tab indentation and line breaks apply.
    if (!styled) {
        builder["indentation"] = "";
    }
    return Json::writeString(builder, value);
}

std::wstring WriteJsonValueW(const Json::Value& value, bool styled) {
    return FromUtf8(WriteJsonValue(value, styled));
}

void RequireJsonMember(const Json::Value& value, const std::string& key) {
    if (!value.isObject()) {
        throw std::runtime_error(ToUtf8(L"Error:json 不是对象"));
    }
    if (!value.isMember(key)) {
        throw std::runtime_error(
            ToUtf8(StringFormat(L"Error:json对象key不存在\r\n%s", FromUtf8(key))));
    }
}

}  // namespace ShareCode
