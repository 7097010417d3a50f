#include "vcl/CzechTexts.h"

#include <cstring>
#include <iterator>

namespace vcl {
namespace {

struct Supplement {
    const char* context;
    const char* sourceText;
    const char* czech;
};

// Found by listing what the browse dialog asks for and Qt's Czech translation does not answer. The
// disambiguation does not matter: each text reads the same in Czech whatever it tells apart.
constexpr Supplement Supplements[] = {
    {"QAbstractFileIconProvider", "Folder", "Složka"},
    {"QAbstractFileIconProvider", "Drive", "Jednotka"},
};

} // namespace

QString TCzechSupplement::translate(const char* context, const char* sourceText, const char*, int) const
{
    if (!context || !sourceText)
        return {};
    for (const Supplement& supplement : Supplements) {
        if (std::strcmp(context, supplement.context) == 0 && std::strcmp(sourceText, supplement.sourceText) == 0)
            return QString::fromUtf8(supplement.czech);
    }
    return {};
}

} // namespace vcl
