// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The page element dump: a text listing of the shown page's elements (classes,
// titles, pictures with their sizes, links, the title, and the markup of the
// elements whose class is asked for), which the generic script reads to find a
// page's pictures. It is computed inside the page in one script run, so a page
// of thousands of elements costs one round trip, not thousands.
//
// Each element that yields anything gives one block, in document order:
//   "class=" class, "\ntitle=" title,
//   for a picture at least minWidth x minHeight: "\nimage=" src, "\nalt=" alt,
//     "\nwidth=%d,height=%d", "\nname=" name, "\nhtml=" markup, "\ntext=" text,
//   for a link: "\nhref=" target, "\nhtml=" markup, "\ntext=" text,
//   else for the title element: "\n<title>" its text,
//   when the whole class attribute equals a filter name: "\nhtml=", "\ntext=",
// each value only when not empty, then one line feed ends the block.
#pragma once

#include <QString>

#include <string>

namespace rivadov {

// The page script that computes the dump and evaluates to it (a string).
// `filter` is UTF-8, its names separated by "|" (empty names dropped).
QString ElementDumpScript(const std::string& filter, int minWidth, int minHeight);

// The page script that evaluates to the whole document's markup (the outer
// markup of the html element), or "" when there is none.
QString DocumentSourceScript();

// The page script that lists the addresses of the page's frames (one array of
// strings), for the navigation-complete rule.
QString FrameAddressesScript();

}  // namespace rivadov
