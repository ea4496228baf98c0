// The realm's web site, published by qivview --html --into WEBDIR: the news
// of every night kept as a page of its own (news/YYYY-MM-DD.html, the
// latest also as index.html) with an archive by month, a page per player
// (players/SLOT.html), the roster, the talk of the inn, the realm in charts
// (stats.html) and an Atom feed (feed.xml). What the site remembers of
// earlier nights lives beside the pages, in WEBDIR/.qivview.
#pragma once

#include <ostream>
#include <string>

#include "platform/os/clock.hpp"

namespace qiv::view {

struct SiteOptions {
    std::string gameDir = ".";
    std::string webDir;
    std::string logFile;  // the night log qivvarn writes; empty: none
    int keepDays = 60;    // the days of news the site keeps
    bool raw = false;     // VARN's marks as they stand, for the sysop
    std::string made;     // "2026-12-22 03:15", the time of publishing
    LocalDateTime now;    // the same
};

// Publishes the site; returns 0, 64 when WEBDIR is in the game directory,
// 73 when a file in the way was not written by qivview (nothing is written
// then), or the DOS number of what could not be read or written.
int publishSite(const SiteOptions& options, std::ostream& err);

}  // namespace qiv::view
