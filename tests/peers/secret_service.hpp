#pragma once
// A private D-Bus session bus with gnome-keyring's Secret Service on it,
// headless: the login keyring is created and unlocked with a test password.
// The bus address is put into this process's DBUS_SESSION_BUS_ADDRESS.
#include <filesystem>
#include <string>

#include "tests/peers/process.hpp"

namespace vellanes::test_peers {

class SecretService {
 public:
  SecretService();
  ~SecretService();

  // Stops the keyring daemon and starts a new one on the same keyring files.
  void restart_keyring();
  void stop_keyring();
  const std::string& bus_address() const { return address_; }
  // Every file of the keyring folder, concatenated (to check what is stored in the clear).
  std::string keyring_files() const;

 private:
  void start_keyring();

  TempDir dir_{"vellanes-secrets"};
  std::string address_;
  Child bus_;
  Child keyring_;
};

}  // namespace vellanes::test_peers
