/*
 * Test helpers for read-back: a rig with a writable state and set versions, a fixed pattern of
 * power-on and safe values, a way to load it into the fake controller, and checks that the state
 * ends up with what the blocks served. A test loads the pattern into a server, fills the four
 * value tables with a sentinel, rebuilds, then calls expectReadBack. An entry still holding the
 * sentinel shows the read-back never wrote it. readBackRequests and kFourSlotReadBacks let a test
 * compare the Modbus requests that were sent.
 */
#include "support/writable_state.h"
#include "read_back_rig.h"

#include "core/catalogue/range_texts.h"
#include "fake_controller/fake_controller_state.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace rigwell::testing {

// Runs the event loop for up to 20 ms and sleeps 1 ms between checks, so queued events get
// handled; returns true as soon as done holds, false once timeoutMs passes.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// ctx and s are taken from fixture in the initializer list, so fixture must be constructed before
// them.
MappingRig::MappingRig() : ctx(*fixture.core), s(rigwell::testing::writable(ctx)), session(ctx.session)
{
    catalogue::fillRangeText(session.RangeText);
    s.ModbusLibVersionNum = 166;
    s.IOLibVersionNum = 162;
    // NetID 3 is the unit readBackRequests filters on.
    s.NetID = 3;
}

void MappingRig::setSlots(const QStringList &models)
{
    s.TotalSlot = static_cast<state::Integer>(models.size());
    for (int i = 0; i < models.size(); ++i) {
        s.ModuleName[std::size_t(i)] = models[i];
        s.SlotPresent[std::size_t(i)] = !models[i].isEmpty();
        s.DIOConfig[std::size_t(i)] = models[i] == QLatin1String("3550") ? 0xFF : 0;
        // As a read-out of a controller holding 0 leaves them, where a test set no code.
        for (auto &code : s.SlotRec[std::size_t(i)].RangeCode)
            if (!code.known() && !code.lost())
                code = 0;
    }
}

BlockValues BlockValues::pattern()
{
    BlockValues v;
    for (int i = 0; i < 256; ++i) {
        // True where 5i + 1 is a multiple of 3, i.e. i = 1, 4, 7, ...; doSafe alternates from
        // false, so the two coil blocks follow different patterns.
        v.doPowerOn.push_back((i * 5 + 1) % 3 == 0);
        v.doSafe.push_back(i % 2 == 1);
    }
    for (int j = 0; j < 64; ++j) {
        v.aoPowerOn.push_back(quint16(1000 + j * 37));
        // Read as signed, 60000 is -5536 and j = 63 gives 59307, i.e. -6229.
        v.aoSafe.push_back(quint16(60000 - j * 11)); // negative as a signed register
    }
    return v;
}

void preload(fake::FakeControllerState &controller, const BlockValues &values)
{
    // Same addresses as the pymodbus test: coils from 320 and 576, holding registers from 320 and
    // 384. Assumes vectors at least as long as pattern() makes them.
    for (int i = 0; i < 256; ++i) {
        controller.setCoil(320 + i, values.doPowerOn[std::size_t(i)]);
        controller.setCoil(576 + i, values.doSafe[std::size_t(i)]);
    }
    for (int j = 0; j < 64; ++j) {
        controller.setHoldingRegister(320 + j, values.aoPowerOn[std::size_t(j)]);
        controller.setHoldingRegister(384 + j, values.aoSafe[std::size_t(j)]);
    }
}

QStringList readBackModels(bool splitModule)
{
    // splitModule puts a 3550 in slot 1, which setSlots gives DIOConfig 0xFF.
    return {QStringLiteral("3552"), splitModule ? QStringLiteral("3550") : QStringLiteral("3554"),
            QStringLiteral("34017"), QStringLiteral("3526")};
}

namespace {
// No served value can equal 77: coils are 0 or 1, AO power-on values run 1000 to 3331, and AO safe
// values are negative as signed registers.
constexpr state::Integer kSentinel = 77;
}

void setSentinels(state::ControllerState &s)
{
    // Every entry of every slot in all four tables is set, including channels no module has.
    for (auto *table : {&s.DOPowerOnValue, &s.DOSafeValue})
        for (auto &slot : *table)
            for (auto &value : slot)
                value = kSentinel;
    for (auto *table : {&s.AOPowerOnValue, &s.AOSafeValue})
        for (auto &slot : *table)
            for (auto &value : slot)
                value = kSentinel;
}

// A value the read stored, or one it did not touch: the sentinel, or unknown where a block asked
// for and not stored lost it (a stored block also settles the rest of its row as never read).
bool heldAs(const state::Value<state::Integer> &value, int expected)
{
    return expected == kSentinel ? value == state::Integer(kSentinel) || !value.known()
                                 : value == state::Integer(expected);
}

void expectReadBack(const state::ControllerState &s, const BlockValues &values, BlocksRead read)
{
    // Block position is slot x 32 + channel for DO, so slot 1 starts at 32 and slot 3 at 96; a
    // false flag in read expects the sentinel throughout.
    auto doCheck = [&](const auto &target, const std::vector<bool> &served, bool wasRead, const char *what) {
        // Slot 1: 8 DO at positions 32..39; slot 3 (3526): 2 DO at 96, 97; nothing else.
        for (int ch = 0; ch < 8; ++ch)
            EXPECT_TRUE(heldAs(target[1][std::size_t(ch)], wasRead ? int(served[std::size_t(32 + ch)]) : kSentinel))
                << what << " slot 1 ch " << ch;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_TRUE(heldAs(target[3][std::size_t(ch)], wasRead ? int(served[std::size_t(96 + ch)]) : kSentinel))
                << what << " slot 3 ch " << ch;
        // Entries past a module's DO channels and slots without DO must stay untouched.
        EXPECT_TRUE(heldAs(target[1][8], kSentinel)) << what;
        EXPECT_TRUE(heldAs(target[3][2], kSentinel)) << what;
        EXPECT_TRUE(heldAs(target[0][0], kSentinel)) << what;
        EXPECT_TRUE(heldAs(target[2][0], kSentinel)) << what;
    };
    auto aoCheck = [&](const auto &target, const std::vector<quint16> &served, bool wasRead, const char *what) {
        // Slot 3 (3526): its outputs are channels 6 and 7, from positions 30 and 31; the block's
        // entries of its inputs (channels 0 to 5) are stored with them, as Set All writes them back.
        for (int ch : {0, 1, 2, 5, 6, 7})
            EXPECT_TRUE(heldAs(target[3][std::size_t(ch)], wasRead ? qint16(served[std::size_t(24 + ch)]) : kSentinel))
                << what << " slot 3 ch " << ch;
        EXPECT_TRUE(heldAs(target[2][0], kSentinel)) << what;
        EXPECT_TRUE(heldAs(target[1][0], kSentinel)) << what;
    };
    doCheck(s.DOPowerOnValue, values.doPowerOn, read.doPowerOn, "DO power-on");
    doCheck(s.DOSafeValue, values.doSafe, read.doSafe, "DO safe");
    aoCheck(s.AOPowerOnValue, values.aoPowerOn, read.aoPowerOn, "AO power-on");
    aoCheck(s.AOSafeValue, values.aoSafe, read.aoSafe, "AO safe");
}

std::ostream &operator<<(std::ostream &out, const LoggedRequest &r)
{
    return out << "FC" << r.function << "@" << r.address << "x" << r.quantity;
}

std::vector<LoggedRequest> readBackRequests(const fake::FakeControllerState &controller)
{
    std::vector<LoggedRequest> out;
    for (const fake::RequestLogEntry &e : controller.requestLog())
        if (e.address >= 316 && e.unit == 3)
            out.push_back({e.function, e.address, e.quantity});
    return out;
}

// Function 1 reads each DO block as 4 slots x 32 = 128 coils; function 3 reads each AO block as 4
// x 8 = 32 holding registers.
const std::vector<LoggedRequest> kFourSlotReadBacks{{1, 320, 128}, {1, 576, 128}, {3, 320, 32}, {3, 384, 32}};

} // namespace rigwell::testing
