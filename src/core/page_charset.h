// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A fetched page's text decoded to UTF-8 from the character set it declares,
// else from the one a browser would guess.
#pragma once

#include <string>
#include <string_view>

namespace rivadov {

// The iconv name of an encoding label as the WHATWG encoding standard reads
// it ("gb2312" and "gbk" are GB18030, "latin1" and "ascii" windows-1252), in
// any case and with blanks around; the label itself, in upper case, when the
// table does not know it; empty for an empty label.
std::string EncodingOfLabel(std::string_view label);

// The encoding of a page: the charset of its Content-Type (any case), else a
// byte order mark, else a <meta charset> or http-equiv Content-Type within its
// first 1,024 bytes, else UTF-8 when the bytes are well-formed UTF-8, else what
// a detector finds in them, else windows-1252. An iconv name.
std::string PageEncoding(std::string_view bytes, std::string_view contentType);

// The page's text in UTF-8 (its byte order mark left out; a byte its encoding
// cannot read becomes U+FFFD or "?").
std::string PageTextToUtf8(std::string_view bytes, std::string_view contentType);

}  // namespace rivadov
