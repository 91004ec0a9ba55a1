/*
 * Parses JSON text with jsoncpp behind two cheap checks, a byte cap and a nesting-depth scan, and
 * turns every failure, a jsoncpp exception included, into false with a null root through Fail. The
 * file variant reads through ReadRegularFile under the same byte cap, then parses the text the
 * same way.
 */
#include "platform/safe_json.h"

#include <json/reader.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "platform/regular_file.h"

namespace platform {

namespace {

// Clears `root` so a caller never sees a partial value; returns false so callers can return its
// result directly.
bool Fail(Json::Value& root, std::string* errors, std::string reason) {
    root = Json::Value();
    if (errors != nullptr) {
        *errors = std::move(reason);
    }
    return false;
}

// The deepest nesting of arrays and objects, counted outside strings and
// comments; stops counting once past `limit`.
size_t NestingDepth(std::string_view text, size_t limit) {
    // A linear scan without recursion; since counting stops once past `limit`, the result is at
    // most limit + 1. "[[1],{}]" gives 2.
    size_t depth = 0;
    size_t deepest = 0;
    for (size_t at = 0; at < text.size() && deepest <= limit; ++at) {
        const char c = text[at];
        if (c == '"') {
            for (++at; at < text.size() && text[at] != '"'; ++at) {
                // A backslash skips the next character, so \" does not end the string.
                if (text[at] == '\\') ++at;
            }
        } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '/') {
            at = text.find('\n', at);
            if (at == std::string_view::npos) break;
        } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
            at = text.find("*/", at + 2);
            if (at == std::string_view::npos) break;
            ++at;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

bool ParseJsonSafely(std::string_view text, Json::Value& root, std::string* errors,
                     const JsonLimits& limits) {
    if (text.size() > limits.maxBytes) {
        return Fail(root, errors, "JSON text larger than " + std::to_string(limits.maxBytes));
    }
    // Our own bound, whatever jsoncpp's limit counts or defaults to.
    if (NestingDepth(text, limits.maxDepth) > limits.maxDepth) {
        return Fail(root, errors, "JSON nested deeper than " + std::to_string(limits.maxDepth));
    }
    try {
        Json::CharReaderBuilder builder;
        // A second guard: jsoncpp throws beyond this depth instead of
        // recursing further. It counts the top value too.
        builder["stackLimit"] = static_cast<Json::UInt>(limits.maxDepth + 1);
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string messages;
        Json::Value parsed;
        if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &messages)) {
            return Fail(root, errors, messages);
        }
        root = std::move(parsed);
        if (errors != nullptr) {
            errors->clear();
        }
        return true;
    } catch (const std::exception& error) {
        return Fail(root, errors, error.what());
    }
}

bool ReadJsonFileSafely(const std::string& path, Json::Value& root, std::string* errors,
                        const JsonLimits& limits) {
    std::string text;
    if (const int error = platform::ReadRegularFile(path, limits.maxBytes, text); error != 0) {
        // Uses strerror, so EINVAL and EFBIG read as the system's texts.
        return Fail(root, errors, path + ": " + std::strerror(error));
    }
    return ParseJsonSafely(text, root, errors, limits);
}

}  // namespace platform
