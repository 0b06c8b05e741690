// The zone named once at start: a zone the installation chose is kept, and local times convert
// as they did before it was named.

#include "common/local_zone.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

namespace {

// Seconds east of UTC of a winter and a summer wall time, as the process converts them now.
std::pair<int, int> offsets() {
    const QDateTime winter(QDate(2026, 1, 15), QTime(12, 0));
    const QDateTime summer(QDate(2026, 7, 15), QTime(12, 0));
    return {winter.offsetFromUtc(), summer.offsetFromUtc()};
}

class PinLocalZone : public ::testing::TestWithParam<std::optional<std::string>> {
  protected:
    void SetUp() override {
        if (qEnvironmentVariableIsSet("TZ")) saved_ = qgetenv("TZ").toStdString();
        setZone(GetParam());
    }
    void TearDown() override { setZone(saved_); }

    static void setZone(const std::optional<std::string>& zone) {
        if (zone)
            qputenv("TZ", QByteArray::fromStdString(*zone));
        else
            qunsetenv("TZ");
        tzset();
    }

  private:
    std::optional<std::string> saved_;
};

TEST_P(PinLocalZone, KeepsAChosenZoneAndEveryLocalTime) {
    const auto before = offsets();
    kelvo::pin_local_zone();
    EXPECT_EQ(offsets(), before);
    ASSERT_TRUE(qEnvironmentVariableIsSet("TZ"));
    EXPECT_EQ(qgetenv("TZ").toStdString(), GetParam().value_or(":/etc/localtime"));
}

INSTANTIATE_TEST_SUITE_P(Zones, PinLocalZone,
                         ::testing::Values(std::nullopt, std::optional<std::string>(""),
                                           std::optional<std::string>("Europe/Athens"),
                                           std::optional<std::string>("UTC")),
                         [](const auto& param) {
                             if (!param.param) return std::string("Unset");
                             if (param.param->empty()) return std::string("Empty");
                             return param.param->find('/') == std::string::npos ? std::string("Utc")
                                                                                : std::string("Athens");
                         });

}  // namespace
