#include "vcl/Windows1250.h"

#include <array>

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtGlobal>

namespace vcl {
namespace {

constexpr const char* CodePage = "windows-1250";

// A Qt built without ICU lacks the code page: every map would read as empty, so stop at once.
template <class Converter>
Converter Open()
{
    Converter converter(CodePage);
    if (!converter.isValid())
        qFatal("Qt has no %s codec (it is built without ICU)", CodePage);
    return converter;
}

// The grid paints one byte at a time: every byte's character is looked up once, from the codec.
const std::array<QChar, 256>& CharacterOfEveryByte()
{
    static const std::array<QChar, 256> characters = [] {
        std::array<QChar, 256> table{};
        auto decoder = Open<QStringDecoder>();
        for (int byte = 0; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            const QString decoded = decoder.decode(QByteArrayView(&c, 1));
            table[static_cast<std::size_t>(byte)] = decoded.size() == 1 ? decoded.front() : QChar(char16_t(byte));
        }
        return table;
    }();
    return characters;
}

} // namespace

QChar FromWindows1250(unsigned char byte)
{
    return CharacterOfEveryByte()[byte];
}

QString FromWindows1250(std::string_view bytes)
{
    return Open<QStringDecoder>().decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string ToWindows1250(const QString& text)
{
    auto encoder = Open<QStringEncoder>();
    const QByteArray whole = encoder.encode(text);
    if (!encoder.hasError())
        return whole.toStdString();
    // The codec marks a character it lacks with its own substitute, which cannot be told from a real
    // control character afterwards: encode one character at a time and put '?' where one fails.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        auto single = Open<QStringEncoder>();
        const QByteArray encoded = single.encode(QStringView(text).mid(i, length));
        if (single.hasError())
            bytes.push_back('?');
        else
            bytes.append(encoded.constData(), static_cast<std::size_t>(encoded.size()));
        i += length - 1;
    }
    return bytes;
}

} // namespace vcl
