// The texts the channel logic shows or logs.

export const LOAD_HISTORY_FAILED_TEXT = 'Could not load message history. Is the server running?';
export const RETURN_TO_PRESENT_FAILED_TEXT = 'Could not return to the latest messages.';
export const SEND_MESSAGE_FAILED_TEXT = 'Failed to send message. Check your connection.';
export const SEND_GIF_FAILED_TEXT = 'Failed to send GIF. Check your connection.';

/** Fixed texts of refused actions whose answer names no error. */
export const EDIT_FAILED_TEXT = 'Could not edit the message.';
export const DELETE_FAILED_TEXT = 'Could not delete the message.';
export const NOT_CONFIRMED_TEXT = 'This message has not reached the server yet.';

/** The desktop notification's title for a mention of the viewer. */
export function mentionTitle(senderName: string): string {
  return `${senderName} mentioned you`;
}

export const REACT_FAILED_LOG = 'Failed to react to message';
