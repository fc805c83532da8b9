// The content of a folded module on the HTML page, with its repeats folded:
// a module's unit cards, tree rows and messages are the same markup again
// and again with a few names and numbers changed, so each stretch that
// occurred before is written as a reference back to it. The page's script
// unfolds the references when the module is unfolded, which gives exactly
// the markup that was folded.
//
// A reference is "&~" DISTANCE "." LENGTH ";" (both base 36): copy LENGTH
// characters starting DISTANCE characters back in the unfolded text, in the
// UTF-16 units the script counts in (a copy may overlap what it makes). The
// markup never holds "&~" (every "&" of text is a character reference), and a
// reference holds no "<", so the result stays inert as a script element's
// text when the markup was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Folds one markup after another. It keeps the table of earlier places and
// the markup's UTF-16 offsets from one call to the next: a page folds
// thousands of modules, and a table made and cleared for each would cost
// more than the search itself.
class RepeatFolder {
  public:
    // Appends markup to *out with its repeats folded, exactly as a folder made
    // for it alone would. Markup that the page could not unfold to the same
    // characters (not valid UTF-8, a carriage return the HTML parser would
    // turn into a line feed, "&~" already in it) is appended as it is, which
    // the script leaves alone.
    void Append(std::string* out, std::string_view markup);

  private:
    // The places of earlier markups' bytes: each entry is a byte's place plus
    // base_ plus one, and one of base_ or less stands for no place.
    std::vector<uint32_t> seen_;
    uint32_t base_ = 0;
    // Per byte of the markup in hand (and one past its end), the UTF-16 units
    // before it; unused when the markup is ASCII, where a byte is a unit.
    std::vector<uint32_t> units_;
};

}  // namespace host
