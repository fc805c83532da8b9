// Text into HTML: every character that could start markup, end an attribute
// or a raw-text element is written as a character reference, so that user
// text (unit names, comments) and message texts always show as text.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Appends text to *html with & < > " ' written as references and NUL as
// U+FFFD (which a browser would show in its place anyway). Usable in element
// content and in quoted attribute values alike.
void AppendHtml(std::string* html, std::string_view text);

}  // namespace host
