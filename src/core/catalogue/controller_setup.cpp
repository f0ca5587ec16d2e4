/*
 * Prepares the shared controller state and session for the chosen controller kind, then tells the
 * window what to show. SetConfig branches on the session's ControllerType. The slot-controller
 * branch empties the slot tables, refills the range texts and sets the default slot count. Both
 * known kinds point the settings and help files into the program folder and fill a SetupView,
 * which setupApplied carries only after the state is written. endShownState resets the whole
 * controller state, the shown source, the pending connect and the edits, so a new kind starts from
 * nothing.
 */
#include "core/catalogue/controller_setup.h"

#include "core/app/core_context.h"
#include "core/catalogue/fixed_text.h"
#include "core/catalogue/range_texts.h"
#include "core/platform/app_paths.h"

#include <utility>

namespace rigwell::catalogue {

// Delegates to the second constructor. State and session are held by reference, so both must
// outlive this object.
ControllerSetup::ControllerSetup(CoreContext &ctx, QObject *parent)
    : ControllerSetup(ctx.stateWriter({}), ctx.session, ctx.paths.programFolder(), parent)
{
}

ControllerSetup::ControllerSetup(state::ControllerState &state, state::SessionState &session,
                                 QString programFolder, QObject *parent)
    : QObject(parent), m_state(state), m_session(session), m_programFolder(std::move(programFolder))
{
}

QString ControllerSetup::inProgramFolder(std::string_view relative) const
{
    // Names beside the program are matched in any case, as everywhere else.
    return platform::AppPaths::resolveIn(m_programFolder, toQString(relative));
}

bool ControllerSetup::endShownState()
{
    m_state = state::ControllerState{};
    m_session.ShownFrom = state::SessionState::Source::Nothing;
    m_session.ConnectPending.reset();
    // Read before the clear, so the return value can report whether unsaved edits were thrown
    // away.
    const bool dropped = m_session.Edits.any();
    m_session.Edits.clear();
    return dropped;
}

void ControllerSetup::SetConfig()
{
    SetupView view;
    if (m_session.ControllerType == state::kTypeSlotController) {
        // Ethernet or serial alike: the modules read before are forgotten.
        m_state.clearSlotTables();
        fillRangeText(m_session.RangeText);
        m_state.TotalSlot = kDefaultTotalSlot;
        m_session.KindSettingsFile = inProgramFolder(kSlotControllerSettingsFile);
        // The default settings file starts out equal to the kind's own file.
        m_session.DefaultSettingsFile = m_session.KindSettingsFile;
        m_session.HelpFile = inProgramFolder(kHelpFileName);
        view.fillCounterPageLists = true;
        view.picture = ControllerPicture::img3431;
        view.framesToFront = {Frame::fme3500E, Frame::fmeController, Frame::fmeController_3500E,
                              Frame::fmeNoModule};
    } else if (m_session.ControllerType == state::kTypeGateway) {
        // No slots: the slot tables and range texts stay as they are.
        m_session.KindSettingsFile = inProgramFolder(kGatewaySettingsFile);
        m_session.DefaultSettingsFile = m_session.KindSettingsFile;
        m_session.HelpFile = inProgramFolder(kHelpFileName);
        view.framesToFront = {Frame::fme4988E, Frame::fmeController, Frame::fmeController_4988E};
    } else {
        // An unknown kind writes nothing and raises no signal.
        return;
    }
    emit setupApplied(view);
}

} // namespace rigwell::catalogue
