#pragma once

// The trend as several window tests open it before they walk the window.

#include "gui/app/main_window.h"
#include "gui/monitor/scope_dialogs.h"
#include "gui/monitor/scope_window.h"
#include "gui/subsystems/subsystems.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace rigwell::testing {

// The trend opened from the menu, the first Digital Output channel added and its row clicked:
// `scope` and `channel` hold the trend and the shown Channel Information dialog when no
// assertion failed.
inline void openTrendOnADoChannel(gui::MainWindow &window, gui::Subsystems &subsystems,
                                  QPointer<gui::monitor::ScopeWindow> &scope,
                                  QPointer<gui::monitor::ScopeChannelInfoDialog> &channel)
{
    window.hooks().mnuScope_Click();
    scope = subsystems.scopeWindow();
    ASSERT_TRUE(scope);
    const int outputs = scope->cmbIO()->findText(QStringLiteral("Digital Output"));
    ASSERT_GE(outputs, 0);
    scope->cmbIO()->setCurrentIndex(outputs);
    emit scope->cmbIO()->activated(outputs);
    scope->cmdAdd()->click();
    scope->gridChannelList_MouseUp(QPoint(0, 0));
    scope->gridChannelList_Click(1, 1);
    channel = scope->channelDialog();
    ASSERT_TRUE(channel && channel->isVisible());
}

} // namespace rigwell::testing
