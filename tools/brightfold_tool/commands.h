#pragma once
// The command families of brightfold-tool. Each takes the words after its
// family name and returns the process exit code.

#include <string>
#include <vector>

namespace tool {

int RunConfigCommand(const std::vector<std::string>& args);
int RunCmsCommand(const std::vector<std::string>& args);
int RunLauncherManifestCommand(const std::vector<std::string>& args);
int RunLauncherInfoCommand(const std::vector<std::string>& args);
int RunManifestCommand(const std::vector<std::string>& args);
int RunVerifyCommand(const std::vector<std::string>& args);
int RunSyncCommand(const std::vector<std::string>& args);
int RunPublishCommand(const std::vector<std::string>& args);
int RunPreviewCommand(const std::vector<std::string>& args);
int RunKeyCommand(const std::vector<std::string>& args);
int RunSignCommand(const std::vector<std::string>& args);
int RunVerifySignatureCommand(const std::vector<std::string>& args);

// Writes s to standard output / standard error as UTF-8 (the console on
// Windows receives it as UTF-16, so accents show).
void PrintOut(const std::string& s);
void PrintErr(const std::string& s);

// True when standard error is an interactive terminal (progress bars are
// drawn only there).
bool StderrIsTerminal();

}  // namespace tool
