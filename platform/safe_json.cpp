#include "platform/safe_json.h"

#include <json/reader.h>

#include <cstring>
#include <exception>
#include <memory>

#include "platform/regular_file.h"

namespace platform {

namespace {

bool Fail(Json::Value& root, std::string* errors, std::string reason) {
    root = Json::Value();
    if (errors != nullptr) {
        *errors = std::move(reason);
    }
    return false;
}

}  // namespace

bool ParseJsonSafely(std::string_view text, Json::Value& root, std::string* errors,
                     const JsonLimits& limits) {
    if (text.size() > limits.maxBytes) {
        return Fail(root, errors, "JSON text larger than " + std::to_string(limits.maxBytes));
    }
    try {
        Json::CharReaderBuilder builder;
        // jsoncpp throws beyond this depth instead of recursing further.
        builder["stackLimit"] = static_cast<Json::UInt>(limits.maxDepth);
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
        return Fail(root, errors, path + ": " + std::strerror(error));
    }
    return ParseJsonSafely(text, root, errors, limits);
}

}  // namespace platform
