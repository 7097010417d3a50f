#pragma once
#include <QObject>
#include <QString>

#include "vcl/Controls.h"

class QWidget;

namespace vcl {

// The file-open dialog. Confirming a file makes its folder the process's current directory, so files
// the program names without a folder land next to the file chosen last.
class TOpenDialog : public QObject, public TObject {
public:
    explicit TOpenDialog(QWidget* owner);

    // Shows the modal dialog, opened on the file confirmed last. True when the user confirms a file.
    bool Execute();
    // The full path of the file confirmed last; empty before the first confirmation.
    QString FileName() const { return fileName_; }

private:
    QWidget* owner_;
    QString fileName_;
};

} // namespace vcl
