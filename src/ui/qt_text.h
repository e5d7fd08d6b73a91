// Texts at the Qt boundary: the program's ANSI texts to and from QString.
#pragma once

#include <QString>

#include <string>

namespace rivadov {

QString FromAnsi(const std::string& ansi);
std::string ToAnsi(const QString& text);

}  // namespace rivadov
