#include "ui/task_message.h"

bool PostTask(HWND window, int code, int value) {
  if (!window)
    return false;
  auto* task = new TaskMessage{code, value};
  if (PostMessageW(window, UM_TASK, reinterpret_cast<WPARAM>(task), 0))
    return true;
  delete task;  // never delivered: nobody else will free it
  return false;
}
