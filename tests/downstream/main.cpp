// Uses the public headers and links the library; running it connects nowhere.
#include <korvane/KorvaneTS3.h>
#include <korvane/KorvaneTS3A.h>

#include <iostream>

int main() {
  korvane::TError error;
  error.id = 512;
  error.commandName = "clientkick";
  korvane::TTS3Error failure(error);
  std::cout << failure.TypeName() << ": " << failure.what() << "\n";
  return korvane::TKorvaneTS3::ParseDigits("42", 0) == 42 ? 0 : 1;
}
