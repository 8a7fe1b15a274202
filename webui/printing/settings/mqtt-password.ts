// Saving the MQTT broker password in the credential store, one save at a
// time. A password field saves on every keystroke; saves that overlapped
// could end out of order and leave an earlier prefix stored. Here a text
// typed while a save runs waits, and only the newest waiting text is saved
// next, so the last text typed is the one that stays.

import { native } from '../../host/commands';

export type SavePassword = (password: string) => Promise<unknown>;

interface Waiting {
  text: string;
  settle: Array<{ resolve: () => void; reject: (error: unknown) => void }>;
}

export class PasswordSaver {
  private running = false;
  private waiting: Waiting | null = null;

  constructor(private readonly save: SavePassword) {}

  /**
   * Saves the text after the save under way, replacing a text still waiting.
   * Resolves once this text, or a newer one that replaced it, is stored;
   * rejects with the store's failure.
   */
  push(text: string): Promise<void> {
    return new Promise<void>((resolve, reject) => {
      const settle = this.waiting?.settle ?? [];
      settle.push({ resolve, reject });
      this.waiting = { text, settle };
      if (!this.running) void this.drain();
    });
  }

  private async drain(): Promise<void> {
    this.running = true;
    while (this.waiting) {
      const { text, settle } = this.waiting;
      this.waiting = null;
      try {
        await this.save(text);
        for (const entry of settle) entry.resolve();
      } catch (error) {
        for (const entry of settle) entry.reject(error);
      }
    }
    this.running = false;
  }
}

/** The one saver of the page: saves stay ordered also across showings of the panel. */
export const mqttPasswordSaver = new PasswordSaver((password) => native.setMqttPassword(password));
