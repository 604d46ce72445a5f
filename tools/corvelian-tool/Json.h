#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// A small streaming JSON writer for the tool's output. Numbers use the
// shortest round-trip form; non-finite reals are written as the strings
// "inf", "-inf" and "nan" (JSON has no literal for them).
namespace tool {

class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out, bool pretty = true) : out_(out), pretty_(pretty) {}

    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);

    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
    JsonWriter& value(bool flag);
    JsonWriter& value(double number);
    JsonWriter& value(float number);
    JsonWriter& value(std::int64_t number);
    JsonWriter& value(std::uint64_t number);
    JsonWriter& value(int number) { return value(static_cast<std::int64_t>(number)); }
    JsonWriter& value(unsigned number) { return value(static_cast<std::uint64_t>(number)); }
    JsonWriter& value(long long number) { return value(static_cast<std::int64_t>(number)); }
    JsonWriter& value(unsigned long long number) { return value(static_cast<std::uint64_t>(number)); }
    JsonWriter& null();

    template <typename T>
    JsonWriter& array(const std::vector<T>& values) {
        beginArray();
        for (const auto& v : values) value(v);
        return endArray();
    }
    template <typename T>
    JsonWriter& field(std::string_view name, const T& v) {
        key(name);
        if constexpr (requires { array(v); }) {
            return array(v);
        } else {
            return value(v);
        }
    }

    // Writes the final newline.
    void finish();

    static std::string escape(std::string_view text);

private:
    void beforeValue();
    JsonWriter& close(char bracket);
    void newline();

    std::ostream& out_;
    bool pretty_;
    std::vector<bool> hasItems_;  // one entry per open container
    bool afterKey_ = false;
};

}  // namespace tool
