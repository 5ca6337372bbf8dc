#include "devserver/sign_up_gate.h"
#include "support/suite.h"

#include <QTest>

using namespace veyra::devserver;

namespace {

// A different address for each number.
QHostAddress addressNo(qsizetype number)
{
    return QHostAddress(quint32(0x0a000000 + number));
}

} // namespace

class TestSignUpGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A table full of addresses that each signed up within the hour keeps its size: the addresses
    // outside it share one address's bound, while one inside keeps its own. Once their hour has
    // passed, those addresses make room, and a new address counts alone again though the shared
    // bound is still taken.
    void aFullTableLeavesTheOthersOneSharedBound()
    {
        SignUpGate gate;
        const QDateTime start(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);
        for (qsizetype i = 0; i < kMaxSignUpAddresses; ++i)
            QVERIFY(gate.admit(addressNo(i), start));
        QCOMPARE(gate.addressesKept(), kMaxSignUpAddresses);

        const QDateTime minuteOn = start.addSecs(60);
        for (qsizetype i = 0; i < kMaxSignUpsPerHour; ++i)
            QVERIFY(gate.admit(addressNo(kMaxSignUpAddresses + i), minuteOn));
        QVERIFY(!gate.admit(addressNo(2 * kMaxSignUpAddresses), minuteOn));
        QCOMPARE(gate.addressesKept(), kMaxSignUpAddresses);
        for (qsizetype i = 1; i < kMaxSignUpsPerHour; ++i)
            QVERIFY(gate.admit(addressNo(0), minuteOn));
        QVERIFY(!gate.admit(addressNo(0), minuteOn));

        const QDateTime hourOn = start.addSecs(3600);
        const QHostAddress newcomer = addressNo(3 * kMaxSignUpAddresses);
        for (qsizetype i = 0; i < kMaxSignUpsPerHour; ++i)
            QVERIFY(gate.admit(newcomer, hourOn));
        QVERIFY(!gate.admit(newcomer, hourOn));
        QCOMPARE(gate.addressesKept(), 2);
        // The address kept its sign-ups of the last hour through the sweep.
        QVERIFY(gate.admit(addressNo(0), hourOn));
        QVERIFY(!gate.admit(addressNo(0), hourOn));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestSignUpGate)
#include "tst_sign_up_gate.moc"
