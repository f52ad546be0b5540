// A recording stand-in for the Web Audio context: every scheduled call is kept as plain data.

export interface ScheduledTone {
  type: string;
  frequency: Array<[number, number]>;
  gain: Array<[string, number, number]>;
  start: number | null;
  stop: number | null;
  connectedToGain: boolean;
  gainToDestination: boolean;
}

export class FakeAudioContext {
  static instances: FakeAudioContext[] = [];
  static resumeFails = false;
  state: AudioContextState = 'suspended';
  currentTime = 10;
  readonly destination = { kind: 'destination' };
  readonly tones: ScheduledTone[] = [];
  resumeCalls = 0;
  closeCalls = 0;

  constructor() {
    FakeAudioContext.instances.push(this);
  }

  static reset(): void {
    FakeAudioContext.instances = [];
    FakeAudioContext.resumeFails = false;
  }

  resume(): Promise<void> {
    this.resumeCalls += 1;
    if (FakeAudioContext.resumeFails) return Promise.reject(new Error('not allowed'));
    this.state = 'running';
    return Promise.resolve();
  }

  close(): Promise<void> {
    this.closeCalls += 1;
    this.state = 'closed';
    return Promise.resolve();
  }

  createOscillator() {
    const tone: ScheduledTone = {
      type: 'sine',
      frequency: [],
      gain: [],
      start: null,
      stop: null,
      connectedToGain: false,
      gainToDestination: false,
    };
    this.tones.push(tone);
    // eslint-disable-next-line @typescript-eslint/no-this-alias -- the node's setters below have a `this` of their own and write to the context
    const context = this;
    return {
      set type(value: string) {
        tone.type = value;
      },
      frequency: { setValueAtTime: (value: number, at: number) => tone.frequency.push([value, at]) },
      connect(target: { tone?: ScheduledTone }) {
        tone.connectedToGain = target.tone === tone;
        return target;
      },
      start: (at: number) => {
        tone.start = at;
      },
      stop: (at: number) => {
        tone.stop = at;
      },
      context,
    };
  }

  createGain() {
    const tone = this.tones[this.tones.length - 1];
    return {
      tone,
      gain: {
        setValueAtTime: (value: number, at: number) => tone.gain.push(['set', value, at]),
        exponentialRampToValueAtTime: (value: number, at: number) => tone.gain.push(['exp', value, at]),
      },
      connect: (target: unknown) => {
        tone.gainToDestination = target === this.destination;
        return target;
      },
    };
  }
}
