/*
 * Escapes text for HTML by copying runs of ordinary characters whole and putting a reference
 * between them.
 */
#include "tools/host/report/html/html_text.h"

namespace host {

void AppendHtml(std::string* html, std::string_view text) {
    size_t plain = 0;  // start of the run of characters that need no reference
    for (size_t i = 0; i < text.size(); ++i) {
        const char* reference = nullptr;
        switch (text[i]) {
            case '&':
                reference = "&amp;";
                break;
            case '<':
                reference = "&lt;";
                break;
            case '>':
                reference = "&gt;";
                break;
            case '"':
                reference = "&quot;";
                break;
            case '\'':
                reference = "&#39;";
                break;
            case '\0':
                reference = "&#xfffd;";
                break;
            default:
                // Skips the flush below, so the current run grows by this character.
                continue;
        }
        html->append(text, plain, i - plain);
        html->append(reference);
        plain = i + 1;
    }
    // Writes the last run: for "a<b" the loop wrote "a&lt;" and this adds "b". After a final
    // special character the run is empty.
    html->append(text, plain, text.size() - plain);
}

}  // namespace host
