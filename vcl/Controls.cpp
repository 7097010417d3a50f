/*
 * Calls event handlers and reports a std::exception thrown by one here, so it never unwinds into
 * Qt's event loop.
 */
#include "vcl/Controls.h"

#include <exception>

#include <QtGlobal>

#include "vcl/Application.h"

namespace vcl {

void Dispatch(const TNotifyEvent& event, TObject* sender)
{
    if (!event)
        return;
    try {
        event(sender);
    } catch (const std::exception& error) {
        // Null outside a TApplication's lifetime, when no box can be shown.
        if (Application)
            Application->ShowException(error);
        else
            qWarning("%s", error.what());
    }
}

} // namespace vcl
