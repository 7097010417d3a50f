#include "vcl/Fonts.h"

#include <QStringList>

namespace vcl {
namespace {

// The designs were drawn with these two faces; the first substitute of each is metric-compatible with
// the faces such designs were usually laid out in, so captions keep their widths.
const QStringList SansSerifSubstitutes = {"Liberation Sans", "Arial", "DejaVu Sans", "sans-serif"};
const QStringList MonospaceSubstitutes = {"Liberation Mono", "DejaVu Sans Mono", "monospace"};

bool IsMonospaceDesign(const QString& family)
{
    return family.compare(QLatin1String("Lucida Console"), Qt::CaseInsensitive) == 0 ||
           family.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0 ||
           family.compare(QLatin1String("Courier"), Qt::CaseInsensitive) == 0;
}

} // namespace

QFont FontOf(const QString& family, int height)
{
    const bool monospace = IsMonospaceDesign(family);
    QFont font;
    font.setFamilies(QStringList{family} + (monospace ? MonospaceSubstitutes : SansSerifSubstitutes));
    font.setStyleHint(monospace ? QFont::Monospace : QFont::SansSerif);
    font.setFixedPitch(monospace);
    if (height < 0) {
        font.setPixelSize(-height);
    } else if (height > 0) {
        // A cell height holds about one fifth of internal leading above the character.
        font.setPixelSize(qMax(1, height * 4 / 5));
    }
    return font;
}

} // namespace vcl
