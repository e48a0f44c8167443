// Finding why a Windows port could not be opened: the system's answer to one more exclusive
// open. Windows refuses a port that another program holds with "access denied" and does not
// say which program it is.
#include "platform/OpenFailure.hpp"
#include "platform/PortNames.hpp"

#include <windows.h>

namespace vetla::platform {

OpenFailure diagnoseOpenFailure(const std::string& portName)
{
    OpenFailure failure;
    failure.port = portName;
    const std::string device = windowsDeviceNameOf(portName.c_str());
    HANDLE probe = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return failure;
    }
    const DWORD error = GetLastError();
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        failure.problem = OpenProblem::NoSuchPort;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        failure.problem = OpenProblem::InUse;
        break;
    default:
        failure.detail = "system error " + std::to_string(error);
        break;
    }
    return failure;
}

bool portPresent(const std::string& portName)
{
    // The system's table of device names holds "COM3" while the port exists, opened or not.
    std::string name = portName;
    const std::string devicePrefix = "\\\\.\\";
    if (name.rfind(devicePrefix, 0) == 0) {
        name.erase(0, devicePrefix.size());
    }
    char target[512];
    return !name.empty() && QueryDosDeviceA(name.c_str(), target, sizeof target) != 0;
}

} // namespace vetla::platform
