// settings.ini's [Https] as the kiosk reads it: nothing named keeps plain HTTP only; what is named
// is read strictly, and a combination that would leave the kiosk unreachable or half set up stops.

#include "common/kelvotools.h"
#include "park/https_settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace park {
namespace {

struct Case {
    const char* name;
    const char* section;  // the [Https] lines; nullptr: no section at all
    bool refused;
    bool enabled = false;
    const char* certificate = "";  // from the base folder; "" for none
    bool plain_http = true;
};

class HttpsSettingsTest : public ::testing::TestWithParam<Case> {};

TEST_P(HttpsSettingsTest, ReadsOrRefuses) {
    const Case& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path() + QStringLiteral("/");
    QFile file(base + QStringLiteral("settings.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray text = "[General]\nLogs=1\n";
    if (c.section) text += QByteArray("[Https]\n") + c.section;
    file.write(text);
    file.close();
    if (c.refused) {
        EXPECT_THROW(read_https_settings(file.fileName(), base), ConversionError);
        return;
    }
    const HttpsSettings s = read_https_settings(file.fileName(), base);
    EXPECT_EQ(s.enabled, c.enabled);
    EXPECT_EQ(s.plain_http, c.plain_http);
    const QString certificate = *c.certificate ? base + QString::fromUtf8(c.certificate) : QString();
    EXPECT_EQ(s.certificate, certificate);
    EXPECT_EQ(s.key.isEmpty(), certificate.isEmpty());
    EXPECT_EQ(s.own_folder, base + QStringLiteral("https"));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, HttpsSettingsTest,
    ::testing::Values(Case{"NoSection", nullptr, false}, Case{"EmptySection", "", false},
                      Case{"OwnCertificate", "enabled=1\n", false, true},
                      Case{"NamedFromTheBaseFolder",
                           "enabled=True\ncertificate=tls/site.pem\nkey=tls/site.key\n", false, true,
                           "tls/site.pem"},
                      Case{"PlainRefused", "enabled=1\nplain_http=0\n", false, true, "", false},
                      Case{"UnreadableYesNo", "enabled=yes\n", true},
                      Case{"CertificateWithoutKey", "enabled=1\ncertificate=site.pem\n", true},
                      Case{"KeyWithoutCertificate", "enabled=1\nkey=site.key\n", true},
                      Case{"PlainRefusedWithoutHttps", "plain_http=0\n", true}),
    [](const ::testing::TestParamInfo<Case>& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace park
