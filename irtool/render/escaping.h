// Text as the reports and the picture must carry it: formatted, valid
// UTF-8, and escaped for JSON and for XML.
#pragma once

#include <string>

// printf into a string of any length.
std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));

// `text` as a JSON string, quotes included; bytes that are no UTF-8 become
// U+FFFD (see valid_utf8).
std::string json_string(const std::string& text);

// `text` with every byte that does not belong to a well-formed UTF-8
// sequence replaced by U+FFFD: a file name may hold any bytes (Latin-1 from
// an old system), while JSON and the SVG picture must be UTF-8.
std::string valid_utf8(const std::string& text);

// `text` as the text of an XML element or attribute: valid UTF-8 (with the
// non-characters U+FFFE and U+FFFF replaced too), & < > " escaped, and
// control characters, which XML 1.0 does not allow, written ?.
std::string xml_text(const std::string& raw);
