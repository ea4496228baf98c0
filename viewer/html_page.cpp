/*
 * Wraps a finished HTML body in a complete page and streams it to `out` in one forward pass: head,
 * style, heading, navigation, then the body. The stylesheet and the icon are constants compiled
 * in, so pages differ only in what PageInfo and the body bring. Nothing is kept between calls, and
 * pages can be written in any order. The class names in the style are the contract with whatever
 * builds the body: markup using other names simply goes unstyled.
 */
#include <ostream>

#include "core/version.hpp"
#include "viewer/view.hpp"

namespace qiv::view {

namespace {

// The page's style: the sixteen colours of the PC on black, a monospace
// font on the game's 80-column screen, "`)" blinking unless the reader
// asked for less motion. Everything is inline: the page loads nothing. On a
// narrow screen the text wraps, a table scrolls inside its own box and the
// news separator keeps to one line.
constexpr std::string_view kStyle =
    "html{background:#000}\n"
    "body{margin:0;padding:1em;background:#000;color:#aaa;overflow-wrap:anywhere;"
    "font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",Menlo,Consolas,monospace;font-size:16px}\n"
    "h1{margin:0 0 .25em;font-size:1.25em;color:#fff}\n"
    "h2{margin:1em 0 .25em;font-size:1em;color:#fff}\n"
    "p.made{margin:0 0 .5em;color:#aaa}\n"
    "nav{margin:0 0 1em;display:flex;flex-wrap:wrap;gap:0 2ch}\n"
    "nav a{color:#5ff}\n"
    "nav strong{color:#fff}\n"
    "a{color:inherit}\n"
    "pre{margin:0;font:inherit;line-height:1.25;width:80ch;max-width:100%;"
    "white-space:pre-wrap;overflow-wrap:anywhere}\n"
    ".s{display:inline-block;white-space:pre;padding-left:min(32ch,calc(100% - 7ch));color:#0a0}\n"
    ".s b{font-weight:normal;color:#5f5}\n"
    ".box{max-width:100%;overflow-x:auto}\n"
    "table{border-collapse:collapse;font:inherit}\n"
    "th{position:sticky;top:0;background:#000;color:#fff;text-align:left;padding:0 1ch;white-space:nowrap}\n"
    "td{padding:0 1ch;white-space:pre}\n"
    "th.n,td.n{text-align:right}\n"
    "dl{display:grid;grid-template-columns:max-content 1fr;gap:0 2ch;margin:0 0 1em}\n"
    "dt{color:#fff}dd{margin:0}\n"
    "figure{margin:1em 0 2em;max-width:100%;display:flex;flex-wrap:wrap;gap:1em 2ch;align-items:flex-start}\n"
    "figcaption{color:#fff;flex:0 0 100%}\n"
    "svg{display:block;width:100%;max-width:40em;height:auto}\n"
    "svg text{fill:#aaa;font-size:14px}\n"
    "figure .box{max-height:20em;overflow-y:auto}\n"
    ".c0{color:#000}.c1{color:#00a}.c2{color:#0a0}.c3{color:#0aa}"
    ".c4{color:#a00}.c5{color:#a0a}.c6{color:#a50}.c7{color:#aaa}\n"
    ".c8{color:#555}.c9{color:#55f}.c10{color:#5f5}.c11{color:#5ff}"
    ".c12{color:#f55}.c13{color:#f5f}.c14{color:#ff5}.c15{color:#fff}\n"
    ".b{animation:blink 1s step-end infinite}\n"
    "@keyframes blink{50%{visibility:hidden}}\n"
    "@media (prefers-reduced-motion:reduce){.b{animation:none}}\n";

// The page's icon, drawn inline: a green V on black.
constexpr std::string_view kIcon =
    "data:image/svg+xml,%3Csvg xmlns='http%3A%2F%2Fwww.w3.org%2F2000%2Fsvg' viewBox='0 0 16 16'%3E"
    "%3Crect width='16' height='16' fill='%23000'%2F%3E%3Cpath d='M3 3l5 10 5-10' fill='none' "
    "stroke='%235f5' stroke-width='2'%2F%3E%3C%2Fsvg%3E";

}  // namespace

// `title`, `files` and `made` are plain text and are escaped here. `titleHtml`, `root`, `moreNav`
// and `body` go out as they are, so the caller must have escaped any text inside them.
void writePage(std::ostream& out, const PageInfo& info, std::string_view body) {
    // The title element holds text only, so it takes the escaped `title` even when `titleHtml`
    // supplies a marked-up heading for the h1; tags there would show up literally. `root` is
    // joined to file names with nothing between: empty gives "feed.xml", "../" gives
    // "../feed.xml", so a non-empty value needs its closing slash. The icon fits the double-quoted
    // href because it uses single quotes inside and writes # as %23, which would otherwise start a
    // fragment.
    out << "<!DOCTYPE html>\n"
           "<html lang=\"en\">\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta name=\"generator\" content=\""
        << kGeneratorMark << " " << kProgramVersion << "\">\n<title>VARN: " << htmlEscape(info.title)
        << "</title>\n<link rel=\"icon\" href=\"" << kIcon << "\">\n"
        << "<link rel=\"alternate\" type=\"application/atom+xml\" title=\"The daily news\" href=\"" << info.root
        << "feed.xml\">\n<style>\n"
        << kStyle << "</style>\n</head>\n<body>\n<header>\n<h1>"
        << (info.titleHtml.empty() ? htmlEscape(info.title) : info.titleHtml) << "</h1>\n<p class=\"made\">"
        << htmlEscape(info.files) << ", made " << htmlEscape(info.made) << "</p>\n<nav>";
    // The current page is matched by its bare file name, without `root`, and shown as bold text
    // instead of a link. When `current` matches no entry, every entry becomes a link.
    for (const PageName& p : kPages) {
        if (info.current == p.file) out << "<strong>" << p.title << "</strong>";
        else out << "<a href=\"" << info.root << p.file << "\">" << p.title << "</a>";
    }
    // The feed is not an entry of the loop, so it stays a link on each page. `moreNav` lands after
    // the closed nav but still inside the header, so it has to bring its own enclosing element.
    out << "<a href=\"" << info.root << "feed.xml\">Feed</a></nav>\n" << info.moreNav
        << "</header>\n<main>\n" << body << "</main>\n</body>\n</html>\n";
}

}  // namespace qiv::view
