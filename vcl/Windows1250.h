#pragma once
// The Central European 8-bit code page in which map cells, memo lines and file texts are kept.
#include <string>
#include <string_view>

#include <QChar>
#include <QString>

namespace vcl {

// The character a byte stands for, decoded by Qt's codec. Bytes the code page leaves unassigned map to the
// C1 control of the same number, as the code page's own conversion does.
QChar FromWindows1250(unsigned char byte);
QString FromWindows1250(std::string_view bytes);

// The byte of each character; characters the code page lacks become '?'.
std::string ToWindows1250(const QString& text);

} // namespace vcl
