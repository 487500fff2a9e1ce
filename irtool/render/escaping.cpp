#include "irtool/render/escaping.h"

#include <cstdarg>
#include <cstdio>

std::string printed(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    char local[256];
    const int size = std::vsnprintf(local, sizeof local, format, args);
    va_end(args);
    std::string text;
    if (size > 0 && static_cast<size_t>(size) < sizeof local) {
        text.assign(local, static_cast<size_t>(size));
    } else if (size > 0) {
        text.resize(static_cast<size_t>(size) + 1);
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<size_t>(size));
    }
    va_end(again);
    return text;
}

std::string valid_utf8(const std::string& text) {
    static const char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD
    std::string out;
    out.reserve(text.size());
    const size_t size = text.size();
    for (size_t i = 0; i < size;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        // The range the second byte must lie in; it excludes overlong forms,
        // the surrogates (U+D800 to U+DFFF) and code points past U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        if (c < 0x80) {
            length = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        }
        bool well_formed = length > 0 && i + length <= size;
        for (size_t k = 1; well_formed && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            well_formed = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        }
        if (well_formed) {
            out.append(text, i, length);
            i += length;
        } else {
            out += REPLACEMENT;
            ++i;
        }
    }
    return out;
}

std::string json_string(const std::string& raw) {
    const std::string text = valid_utf8(raw);
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += printed("\\u%04x", c);
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string xml_text(const std::string& raw) {
    std::string text = valid_utf8(raw);
    // U+FFFE and U+FFFF are UTF-8 but no characters of XML 1.0.
    for (size_t at = text.find("\xEF\xBF"); at != std::string::npos;
         at = text.find("\xEF\xBF", at + 1)) {
        if (at + 2 < text.size() && (text[at + 2] == '\xBE' || text[at + 2] == '\xBF')) {
            text[at + 2] = '\xBD';  // U+FFFD
        }
    }
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                // Control characters are not allowed in XML 1.0 text.
                out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return out;
}
