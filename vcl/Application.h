#pragma once
// The application object: start-up, the forms, the event loop and the standard error box.
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QString>
#include <QWidget>

namespace vcl {

class TApplication : public QApplication {
public:
    // argc and argv must outlive the application (Qt keeps them).
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    void Initialize();

    // Creates a form with its design values and keeps it for the whole run. The first form created is
    // the main window; closing it ends Run.
    template <class Form>
    void CreateForm(Form*& reference)
    {
        auto form = std::make_unique<Form>();
        reference = form.get();
        AddForm(std::move(form));
    }

    // Shows the main window and handles events until it is closed. Returns the exit code.
    int Run();

    QWidget* MainForm() const { return mainForm_; }

    // The program file's name, without folder, cut at its first '.', every character after the first in
    // lower case.
    QString Title() const;

    // The standard error box for an error that escaped a handler: modal, stop icon, one OK button,
    // titled Title(), showing ErrorBoxText(message). Returns when the user has closed it.
    void ShowException(const std::exception& error);

private:
    void AddForm(std::unique_ptr<QWidget> form);

    std::vector<std::unique_ptr<QWidget>> forms_;
    QWidget* mainForm_ = nullptr;
};

// The one application object, set while a TApplication exists.
extern TApplication* Application;

// Runs `work` on a thread of its own while this thread keeps the windows painted and answering the
// window manager, for work that may block for seconds (a load from a share). The user's clicks and
// keys meanwhile wait: once `work` has returned they are handled in order, after the handler that
// called this, as they would be had it blocked; when `work` threw, they are dropped, as the error box
// that follows blocks the window. Esc calls `cancel` instead (on this thread), which must make `work`
// end soon. Throws what `work` threw.
void RunKeepingWindowsAlive(const std::function<void()>& work, const std::function<void()>& cancel);

// The title for a program file, by the rule of TApplication::Title.
QString TitleForProgramFile(const QString& programFile);

// What the error box shows for `message`: the message, with a full stop appended when its last
// character sorts after '.'.
QString ErrorBoxText(const QString& message);

} // namespace vcl
