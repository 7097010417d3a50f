#pragma once
// What every control of the layer shares: the sender type of events, the event type, the dispatch that
// turns an error escaping a handler into the application's error box, and the common properties.
#include <functional>

#include <QFont>
#include <QString>
#include <QWidget>

namespace vcl {

// The sender of an event. Every control and component of the layer is one.
class TObject {
public:
    virtual ~TObject() = default;
};

// A handler: called with the control that raised the event.
using TNotifyEvent = std::function<void(TObject* sender)>;

// Runs `event` (when set). An error escaping it ends the handler there and is shown in the application's
// error box; the program goes on. Qt must never see the exception, so every event goes through here.
void Dispatch(const TNotifyEvent& event, TObject* sender);

// The properties every visual control has, on top of the Qt widget it is built on.
template <class Widget>
class TControl : public Widget, public TObject {
public:
    explicit TControl(QWidget* parent) : Widget(parent) {}

    // The control's own setting, not whether its window is enabled just now.
    bool Enabled() const { return !this->testAttribute(Qt::WA_ForceDisabled); }
    void SetEnabled(bool enabled) { this->setEnabled(enabled); }

    // The control's own setting: true for a control of a window not shown yet, unless it was hidden.
    bool Visible() const { return this->parentWidget() ? this->isVisibleTo(this->parentWidget()) : this->isVisible(); }
    void SetVisible(bool visible) { this->setVisible(visible); }

    // The control's own font, instead of its window's.
    void SetFont(const QFont& font) { this->setFont(font); }

    // What a screen reader calls the control, where nothing it shows names it.
    void SetAccessibleName(const QString& name) { this->setAccessibleName(name); }

    // Pixels, within the parent.
    void SetBounds(int left, int top, int width, int height) { this->setGeometry(left, top, width, height); }
};

} // namespace vcl
