// Which paths go to a share, and the URL libsmbclient is given for them. No server needed.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "OpenChecks.h"
#include "files/ByteSource.h"
#include "files/Errors.h"
#include "files/SharePath.h"

using namespace std::string_literals;

namespace {

struct PathCase {
    const char* name;
    std::string path;
    bool share;                     // sent to a share rather than opened locally
    std::optional<std::string> url; // nullopt: a share path that names no file
    friend void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }
};

class SharePaths : public testing::TestWithParam<PathCase> {};

} // namespace

TEST_P(SharePaths, MapToTheUrlLibsmbclientOpens)
{
    const PathCase& c = GetParam();
    EXPECT_EQ(files::IsSharePath(c.path), c.share);
    EXPECT_EQ(files::ShareFileUrl(c.path), c.url);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SharePaths,
    testing::Values(
        // The Windows form.
        PathCase{"default_path", R"(\\localhost\soutez\mapa01.txt)", true, "smb://localhost/soutez/mapa01.txt"},
        PathCase{"unc_folders", R"(\\server\soutez\kolo 1\mapy\mapa01.txt)", true,
                 "smb://server/soutez/kolo%201/mapy/mapa01.txt"},
        PathCase{"unc_forward_slashes", R"(\\server/soutez/mapa01.txt)", true, "smb://server/soutez/mapa01.txt"},
        PathCase{"unc_czech_letters", "\\\\server\\sout\xC4\x9B\xC5\xBE\\Mapa \xC4\x8D. 1.txt", true,
                 "smb://server/sout%C4%9B%C5%BE/Mapa%20%C4%8D.%201.txt"},
        // Characters that libsmbclient would read as URL syntax stay part of the name.
        PathCase{"unc_url_syntax_in_names", R"(\\server\soutez\a%41?b@c;d:e#f.txt)", true,
                 "smb://server/soutez/a%2541%3Fb%40c%3Bd%3Ae%23f.txt"},
        PathCase{"unc_colon_in_host_is_no_port", R"(\\server:445\soutez\mapa01.txt)", true,
                 "smb://server%3A445/soutez/mapa01.txt"},
        PathCase{"unc_host_only", R"(\\server)", true, std::nullopt},
        PathCase{"unc_share_only", R"(\\server\soutez)", true, std::nullopt},
        PathCase{"unc_trailing_separator", R"(\\server\soutez\mapy\)", true, std::nullopt},
        PathCase{"unc_doubled_separator", R"(\\server\soutez\\mapa01.txt)", true, std::nullopt},
        PathCase{"unc_three_backslashes", R"(\\\server\soutez\mapa01.txt)", true, std::nullopt},
        PathCase{"unc_nul_in_name", "\\\\server\\soutez\\a\0b.txt"s, true, std::nullopt},
        // The Windows form with forward slashes, as Windows and Samba's tools take it.
        PathCase{"slashes", "//server/soutez/kolo 1/mapa01.txt", true, "smb://server/soutez/kolo%201/mapa01.txt"},
        PathCase{"slashes_mixed_with_backslashes", R"(//server\soutez\mapa01.txt)", true,
                 "smb://server/soutez/mapa01.txt"},
        PathCase{"slashes_share_only", "//server/soutez", true, std::nullopt},
        PathCase{"slashes_host_only", "//server", true, std::nullopt},
        // The URL form.
        PathCase{"url_with_port", "smb://127.0.0.1:4450/soutez/mapa01.txt", true,
                 "smb://127.0.0.1:4450/soutez/mapa01.txt"},
        PathCase{"url_scheme_any_case", "SMB://Server/Soutez/mapa01.txt", true, "smb://Server/Soutez/mapa01.txt"},
        PathCase{"url_raw_spaces_and_letters", "smb://server/soutez/Mapa \xC4\x8D. 1.txt", true,
                 "smb://server/soutez/Mapa%20%C4%8D.%201.txt"},
        PathCase{"url_percent_encoded", "smb://server/soutez/Mapa%20%c4%8d.%201.txt", true,
                 "smb://server/soutez/Mapa%20%C4%8D.%201.txt"},
        PathCase{"url_stray_percent_kept", "smb://server/soutez/100%.txt", true, "smb://server/soutez/100%25.txt"},
        PathCase{"url_question_mark_is_a_name", "smb://server/soutez/a?b.txt", true, "smb://server/soutez/a%3Fb.txt"},
        // A user name is kept for the logon; a password never comes from a path.
        PathCase{"url_user", "smb://novak@server/soutez/mapa01.txt", true, "smb://novak@server/soutez/mapa01.txt"},
        PathCase{"url_user_with_port", "smb://novak@127.0.0.1:4450/soutez/mapa01.txt", true,
                 "smb://novak@127.0.0.1:4450/soutez/mapa01.txt"},
        PathCase{"url_user_encoded", "smb://jan%20nov%C3%A1k@server/soutez/mapa01.txt", true,
                 "smb://jan%20nov%C3%A1k@server/soutez/mapa01.txt"},
        PathCase{"url_user_semicolon_encoded", "smb://SKOLA;novak@server/soutez/mapa01.txt", true,
                 "smb://SKOLA%3Bnovak@server/soutez/mapa01.txt"},
        PathCase{"url_password_refused", "smb://user:secret@server/soutez/mapa01.txt", true, std::nullopt},
        PathCase{"url_empty_password_refused", "smb://user:@server/soutez/mapa01.txt", true, std::nullopt},
        PathCase{"url_encoded_colon_in_user_refused", "smb://user%3Asecret@server/soutez/mapa01.txt", true,
                 std::nullopt},
        PathCase{"url_empty_user_refused", "smb://@server/soutez/mapa01.txt", true, std::nullopt},
        PathCase{"url_nul_in_user_refused", "smb://a%00b@server/soutez/mapa01.txt", true, std::nullopt},
        // IPv6 addresses in brackets, handed on in the name form libsmbclient resolves to the address.
        PathCase{"url_ipv6", "smb://[::1]/soutez/mapa01.txt", true, "smb://--1.ipv6-literal.net/soutez/mapa01.txt"},
        PathCase{"url_ipv6_with_port", "smb://[::1]:4450/soutez/mapa01.txt", true,
                 "smb://--1.ipv6-literal.net:4450/soutez/mapa01.txt"},
        PathCase{"url_ipv6_long_form", "smb://novak@[FD00:0:0:0:0:0:1:2]:445/soutez/mapa01.txt", true,
                 "smb://novak@fd00--1-2.ipv6-literal.net:445/soutez/mapa01.txt"},
        PathCase{"url_ipv6_unclosed", "smb://[::1/soutez/mapa01.txt", true, std::nullopt},
        PathCase{"url_ipv6_not_an_address", "smb://[server]/soutez/mapa01.txt", true, std::nullopt},
        PathCase{"url_ipv6_junk_after_bracket", "smb://[::1]x/soutez/mapa01.txt", true, std::nullopt},
        PathCase{"url_ipv6_empty_port", "smb://[::1]:/soutez/mapa01.txt", true, std::nullopt},
        PathCase{"url_ipv6_unbracketed", "smb://::1/soutez/mapa01.txt", true, std::nullopt},
        PathCase{"url_empty_port", "smb://server:/soutez/mapa01.txt", true, std::nullopt},
        PathCase{"url_port_zero", "smb://server:0/soutez/mapa01.txt", true, std::nullopt},
        PathCase{"url_port_too_large", "smb://server:65536/soutez/mapa01.txt", true, std::nullopt},
        PathCase{"url_port_not_a_number", "smb://server:44a/soutez/mapa01.txt", true, std::nullopt},
        PathCase{"url_no_host", "smb:///soutez/mapa01.txt", true, std::nullopt},
        PathCase{"url_no_file", "smb://server/soutez", true, std::nullopt},
        PathCase{"url_folder", "smb://server/soutez/mapy/", true, std::nullopt},
        PathCase{"url_encoded_nul", "smb://server/soutez/a%00b.txt", true, std::nullopt},
        // Local paths stay local.
        PathCase{"relative", "mapa01.txt", false, std::nullopt},
        PathCase{"absolute", "/home/soutez/mapa01.txt", false, std::nullopt},
        PathCase{"three_slashes_stay_local", "///home/soutez/mapa01.txt", false, std::nullopt},
        PathCase{"one_backslash", R"(\soutez\mapa01.txt)", false, std::nullopt},
        PathCase{"smb_without_slashes", "smb:mapa01.txt", false, std::nullopt},
        PathCase{"smb_folder_name", "smb/mapa01.txt", false, std::nullopt}),
    [](const testing::TestParamInfo<PathCase>& param) { return std::string(param.param.name); });

// A share path that names no file fails like any other unopenable path, with the path as typed.
TEST(SharePaths, NamingNoFileIsCannotOpen)
{
    for (const std::string path : {R"(\\server\soutez)", "smb://user:secret@127.0.0.1:1/soutez/mapa01.txt"}) {
        SCOPED_TRACE("path " + path);
        ExpectCannotOpen(path);
    }
}
