#include <ostream>

#include "core/version.hpp"
#include "viewer/view.hpp"

namespace qiv::view {

namespace {

// The page's style: the sixteen colours of the PC on black, a monospace
// font on the game's 80-column screen, "`)" blinking unless the reader
// asked for less motion. Everything is inline: the page loads nothing.
constexpr std::string_view kStyle =
    "html{background:#000}\n"
    "body{margin:0;padding:1em;background:#000;color:#aaa;"
    "font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",Menlo,Consolas,monospace;font-size:16px}\n"
    "h1{margin:0 0 .25em;font-size:1.25em;color:#fff}\n"
    "h2{margin:1em 0 .25em;font-size:1em;color:#fff}\n"
    "p.made{margin:0 0 .5em;color:#aaa}\n"
    "nav{margin:0 0 1em}\n"
    "nav a{margin-right:2ch;color:#5ff}\n"
    "nav strong{margin-right:2ch;color:#fff}\n"
    "pre{margin:0;font:inherit;line-height:1.25;width:80ch;max-width:100%;"
    "white-space:pre-wrap;overflow-wrap:anywhere}\n"
    "table{border-collapse:collapse;font:inherit}\n"
    "th{position:sticky;top:0;background:#000;color:#fff;text-align:left;padding:0 1ch}\n"
    "td{padding:0 1ch;white-space:pre}\n"
    "th.n,td.n{text-align:right}\n"
    ".c0{color:#000}.c1{color:#00a}.c2{color:#0a0}.c3{color:#0aa}"
    ".c4{color:#a00}.c5{color:#a0a}.c6{color:#a50}.c7{color:#aaa}\n"
    ".c8{color:#555}.c9{color:#55f}.c10{color:#5f5}.c11{color:#5ff}"
    ".c12{color:#f55}.c13{color:#f5f}.c14{color:#ff5}.c15{color:#fff}\n"
    ".b{animation:blink 1s step-end infinite}\n"
    "@keyframes blink{50%{visibility:hidden}}\n"
    "@media (prefers-reduced-motion:reduce){.b{animation:none}}\n";

}  // namespace

void writePage(std::ostream& out, const PageInfo& info, std::string_view body) {
    out << "<!DOCTYPE html>\n"
           "<html lang=\"en\">\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta name=\"generator\" content=\"qivview (QIV VARN) "
        << kProgramVersion << "\">\n<title>VARN: " << htmlEscape(info.title) << "</title>\n<style>\n"
        << kStyle << "</style>\n</head>\n<body>\n<header>\n<h1>" << htmlEscape(info.title) << "</h1>\n<p class=\"made\">"
        << htmlEscape(info.files) << ", made " << htmlEscape(info.made) << "</p>\n";
    if (info.links) {
        out << "<nav>";
        for (const PageName& p : kPages) {
            if (info.current == p.file) out << "<strong>" << p.title << "</strong>";
            else out << "<a href=\"" << p.file << "\">" << p.title << "</a>";
        }
        out << "</nav>\n";
    }
    out << "</header>\n<main>\n" << body << "</main>\n</body>\n</html>\n";
}

}  // namespace qiv::view
