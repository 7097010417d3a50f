#pragma once
// Czech for the few texts of Qt's own dialogs that Qt's Czech translation leaves in English.
#include <QString>
#include <QTranslator>

namespace vcl {

// Answers only for the texts it holds, so that Qt's own translation, installed before it, answers for
// everything else.
class TCzechSupplement : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

} // namespace vcl
