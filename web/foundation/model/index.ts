// The records the whole client shares: what the store holds, what the server's answers are read
// into, and what the views draw. Types only, apart from a few small helpers that belong to them.
export * from './channels';
export * from './friends';
export * from './identity';
export * from './keyBindings';
export * from './members';
export * from './messages';
export * from './servers';
export * from './voice';
