#include "core/app/core_context.h"

namespace rigwell {

CoreContext::CoreContext(const QString &programFolder, const Platform &platformServices)
    : paths(programFolder), platform(platformServices), language(paths, iniConfig)
{
    iniConfig.setFileName(paths.resolve(QStringLiteral("config.ini")));
    // The caption is made in core and only shown by the window; the files that write it read it here.
    QObject::connect(&events, &app::ControllerEvents::controllerCaptionShown, &events,
                     [this](const QString &caption) { m_state.ControllerCaption = caption; });
    // Modbus TCP bytes that answered no request: dropped, and kept in the trace.
    QObject::connect(&Modbus, &modbus::ModbusMaster::frameDropped, &Modbus, [this](const QString &what) {
        trace.writeLine(QStringLiteral("Modbus TCP: dropped ") + what);
    });
    Modbus.setSilence(&modbusSilence);
    mbRTU.setSilence(&rtuSilence);
    for (platform::LinkSilence *silence : {&modbusSilence, &rtuSilence})
        silence->setReport([this](const QString &line) { addToStatus(line); });
}

void CoreContext::reportStatus(const QString &message)
{
    status.setText(platform.clock.timeOfDayText() + message);
}

void CoreContext::addToStatus(const QString &message)
{
    if (status.text().isEmpty())
        reportStatus(message);
    else
        status.setText(status.text() + message);
}

} // namespace rigwell
