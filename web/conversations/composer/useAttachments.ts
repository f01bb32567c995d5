// The files attached to the message being written, and their upload when it is sent.

import { useCallback, useEffect, useRef, useState } from 'react';
import {
  attachmentMessageText,
  messageTooLongText,
  UPLOAD_FAILED,
  uploadAttachment,
  type PendingAttachment,
} from './attachmentUpload';
import { MESSAGE_MAX_LENGTH } from './messageLimits';

export interface Attachments {
  attachments: readonly PendingAttachment[];
  uploading: boolean;
  uploadError: string | null;
  add: (files: Iterable<File>) => void;
  remove: (id: string) => void;
  /**
   * Uploads every attachment at once, then hands over the text with their addresses. The
   * composer is reset only once all uploads have succeeded and the text fits; until then the text
   * and the attachments stay for another try.
   */
  send: (text: string, transform: (text: string) => string, reset: () => void, onSend: (text: string) => Promise<void> | void) => Promise<void>;
}

export function useAttachments(serverUrl: string): Attachments {
  const [attachments, setAttachments] = useState<readonly PendingAttachment[]>([]);
  const [uploading, setUploading] = useState(false);
  const [uploadError, setUploadError] = useState<string | null>(null);
  const latest = useRef(attachments);
  const replace = useCallback((next: readonly PendingAttachment[]) => {
    latest.current = next;
    setAttachments(next);
  }, []);

  // Object URLs live until revoked; whatever is still attached goes with the composer.
  useEffect(() => () => latest.current.forEach((attachment) => URL.revokeObjectURL(attachment.localUrl)), []);

  const add = useCallback(
    (files: Iterable<File>) => {
      const added = [...files].map((file) => ({ id: crypto.randomUUID(), file, localUrl: URL.createObjectURL(file) }));
      if (added.length > 0) replace([...latest.current, ...added]);
    },
    [replace],
  );

  const remove = useCallback(
    (id: string) => {
      const gone = latest.current.find((attachment) => attachment.id === id);
      if (!gone) return;
      URL.revokeObjectURL(gone.localUrl);
      replace(latest.current.filter((attachment) => attachment.id !== id));
    },
    [replace],
  );

  const send = useCallback<Attachments['send']>(
    async (text, transform, reset, onSend) => {
      const sending = latest.current;
      setUploading(true);
      setUploadError(null);
      try {
        const addresses = await Promise.all(sending.map((attachment) => uploadAttachment(serverUrl, attachment.file)));
        const message = transform(attachmentMessageText(text, addresses));
        // The addresses only become known now; a text the server would refuse is not sent.
        if (message.length > MESSAGE_MAX_LENGTH) throw new Error(messageTooLongText(message.length));
        reset();
        sending.forEach((attachment) => URL.revokeObjectURL(attachment.localUrl));
        replace(latest.current.filter((attachment) => !sending.includes(attachment)));
        await onSend(message);
      } catch (error) {
        console.error('[ChatInput] upload error:', error);
        setUploadError(error instanceof Error && error.message ? error.message : UPLOAD_FAILED);
      } finally {
        setUploading(false);
      }
    },
    [replace, serverUrl],
  );

  return { attachments, uploading, uploadError, add, remove, send };
}
