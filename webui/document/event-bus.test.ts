import { describe, expect, test } from 'vitest';
import { EventEmitter } from './event-bus';

interface Events {
  ping: number;
}

describe('the event emitter', () => {
  test('runs handlers in subscription order; one function subscribed twice runs twice and leaves one at a time', () => {
    const bus = new EventEmitter<Events>();
    const calls: string[] = [];
    const a = (n: number) => calls.push(`a${n}`);
    const offA1 = bus.on('ping', a);
    bus.on('ping', (n) => calls.push(`b${n}`));
    const offA2 = bus.on('ping', a);
    bus.emit('ping', 1);
    offA1();
    offA1(); // a second call is harmless and leaves the other subscription alone
    bus.emit('ping', 2);
    offA2();
    bus.emit('ping', 3);
    expect(calls).toEqual(['a1', 'b1', 'a1', 'b2', 'a2', 'b3']);
  });

  test('handlers that subscribe or unsubscribe during an emit change only the next one', () => {
    const bus = new EventEmitter<Events>();
    const calls: string[] = [];
    let offLate: () => void = () => undefined;
    const offFirst = bus.on('ping', (n) => {
      calls.push(`first${n}`);
      offFirst();
      bus.on('ping', (m) => calls.push(`added${m}`));
      offLate();
    });
    offLate = bus.on('ping', (n) => calls.push(`late${n}`));
    bus.emit('ping', 1);
    bus.emit('ping', 2);
    expect(calls).toEqual(['first1', 'late1', 'added2']);
  });
});
