#pragma once
// A program running beside a test (the stand-in CMS server): started with
// its output going to a file, killed when the object goes away.

#include <string>
#include <vector>

namespace testing_support {

class BackgroundProcess {
 public:
  BackgroundProcess(const std::string& program, const std::vector<std::string>& args,
                    const std::string& output_path);
  ~BackgroundProcess();  // kills the process and waits for it
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  bool started() const { return started_; }
  // True while the process has not exited.
  bool Running();

 private:
  bool started_ = false;
  long long pid_ = 0;       // POSIX pid
  void* process_ = nullptr;  // Windows process handle
};

}  // namespace testing_support
