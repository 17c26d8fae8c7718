#pragma once

#include <string>

// Option names shared by the options record and the configuration reader. Namespace-scope const
// objects have internal linkage, so every unit that includes this header holds its own copies,
// built before main in this order.
namespace Options {
const std::string Lanucher = "launcher";
const std::string WebApp = "-Dqb.webApp";
const std::string InitScript = "-Dqb.appInitScript";
const std::string ProgramFile = "-Dqb.appProgramFile";
const std::string ConfigFile = "-Dqb.appConfigFile";
}  // namespace Options

const std::string VMARGS = "-vmargs";
const std::string VMARGSAPPEND = "--launcher.appendVmargs";
