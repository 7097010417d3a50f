// Saves the bytes of the file given as its argument to "vystup.txt" in the current directory, as the
// window does on reaching the goal, between the arming and disarming of a preloaded fault shim when
// there is one. Exit code: 0 saved, 10 "Cannot create file vystup.txt", 11 "Stream write error",
// 12 anything else, 13 an unreadable argument. The error's text goes to standard error.
#include <dlfcn.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "car/DriveLog.h"
#include "files/Errors.h"
#include "files/SafeWrite.h"

namespace {

void CallShim(const char* name)
{
    if (auto* function = reinterpret_cast<void (*)()>(::dlsym(RTLD_DEFAULT, name)))
        function();
}

int Save(const std::string& bytes)
{
    try {
        files::ReplaceFile(car::DriveLogFileName, bytes);
        return 0;
    } catch (const files::CreateError& error) {
        std::cerr << error.what() << "\n";
        return std::string(error.what()) == "Cannot create file vystup.txt" ? 10 : 12;
    } catch (const files::WriteError& error) {
        std::cerr << error.what() << "\n";
        return 11;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 12;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 13;
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof())
        return 13;
    CallShim("trasobot_shim_arm");
    const int result = Save(bytes);
    CallShim("trasobot_shim_disarm");
    return result;
}
