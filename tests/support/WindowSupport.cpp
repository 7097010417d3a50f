/*
 * Decodes the byte of a map cell from Windows-1250 into the text a user sees, and hands Qt's
 * folder, name and bytes to the plain C++ writer.
 */
#include "WindowSupport.h"

#include <string>

#include "app/Main.h"
#include "vcl/Windows1250.h"

namespace testing_support {

QString CellText(const TForm1& form, int col, int row)
{
    return vcl::FromWindows1250(form.SGMapa->Grid().Cells(col, row));
}

QString WriteFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder.filePath(name);
    WriteFile(std::filesystem::path(path.toStdString()), std::string_view(bytes.constData(), bytes.size()));
    return path;
}

} // namespace testing_support
